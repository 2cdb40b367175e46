#include "Corvale/shell/AppDelegate.h"

#include "Corvale/bus/ApplicationBus.h"
#include "Corvale/shell/AppCoordinator.h"
#include "Corvale/shell/TerminationSignals.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace corvale {

namespace {

constexpr LocalizedText startFailedText{"AppDelegateIntl", "startFailed", "Corvale could not start.",
                                        "AppDelegate: startFailed."};
// The placeholder takes the description of the lock failure, the only clue the user gets to why
// the lock was refused.
constexpr LocalizedText exclusiveAccessFailureText{
    "AppDelegateIntl", "exclusiveAccessFailure",
    "Another copy of Corvale seems to be running, but it could not be reached. (%1$s)",
    "AppDelegate: exclusiveAccessFailure. Arguments: error."};
constexpr LocalizedText unsavedHistoryTitleText{"AppDelegateIntl", "unsavedHistoryTitle",
                                                "The clipboard history could not be saved.",
                                                "AppDelegate: unsavedHistoryTitle."};
constexpr LocalizedText unsavedHistoryMessageText{
    "AppDelegateIntl", "unsavedHistoryMessage",
    "If you quit now, the newest clipboard entries will be lost. Cancel to keep Corvale running and look at "
    "the storage settings.",
    "AppDelegate: unsavedHistoryMessage."};
constexpr LocalizedText cancelText{"AppDelegateIntl", "cancel", "Cancel", "AppDelegate: cancel."};
constexpr LocalizedText quitAnywayText{"AppDelegateIntl", "quitAnyway", "Quit Anyway", "AppDelegate: quitAnyway."};
const LocalizedTextTable texts{
    &startFailedText, &exclusiveAccessFailureText, &unsavedHistoryTitleText, &unsavedHistoryMessageText, &cancelText,
    &quitAnywayText};

QString text(const LocalizedText& localizedText) { return QString::fromStdString(localized(localizedText)); }

/// Asks whether to quit although the history could not be saved; the buttons in this order:
/// cancel, quit anyway. Cancelling is the safe default, also for Escape.
AppCoordinator::UnsavedHistoryChoice askAboutUnsavedHistory() {
    QMessageBox alert(QMessageBox::Warning, QString(), text(unsavedHistoryTitleText));
    alert.setInformativeText(text(unsavedHistoryMessageText));
    QPushButton* cancel = alert.addButton(text(cancelText), QMessageBox::RejectRole);
    QPushButton* quitAnyway = alert.addButton(text(quitAnywayText), QMessageBox::DestructiveRole);
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    // Runs a nested event loop until the box is closed, so other events are still handled while
    // the question is open.
    alert.exec();
    // Only a click on the second button quits; every other way of closing the box counts as
    // cancel.
    return alert.clickedButton() == quitAnyway ? AppCoordinator::UnsavedHistoryChoice::quitAnyway
                                               : AppCoordinator::UnsavedHistoryChoice::cancel;
}

/// The exit status of a start that could neither run nor hand over to a running instance.
constexpr int startFailedStatus = 1;

}  // namespace

// The delegate has to be owned by a shared_ptr, because its callbacks are built from
// weak_from_this(), which would otherwise be empty.
std::shared_ptr<AppDelegate> AppDelegate::make(std::filesystem::path instanceLock, QDBusConnection bus,
                                               std::shared_ptr<MainQueue> mainQueue, Exit exit,
                                               CoordinatorFactory makeCoordinator) {
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(instanceLock), std::move(bus), std::move(mainQueue),
                                                        std::move(exit), std::move(makeCoordinator)));
}

AppDelegate::AppDelegate(std::filesystem::path instanceLock, QDBusConnection bus, std::shared_ptr<MainQueue> mainQueue,
                         Exit exit, CoordinatorFactory makeCoordinator)
    : instanceLockPath_(std::move(instanceLock)),
      bus_(std::move(bus)),
      mainQueue_(std::move(mainQueue)),
      exit_(std::move(exit)),
      makeCoordinator_(std::move(makeCoordinator)) {}

AppDelegate::~AppDelegate() = default;

// Any failure to take the lock leads to the handover, not just a lock held by another copy. The
// error travels along, to be shown if no instance answers.
void AppDelegate::applicationDidFinishLaunching() {
    auto lock = ExclusiveFileLock::acquire(instanceLockPath_);
    if (lock) {
        becomeRunningInstance(std::move(*lock));
    } else {
        handOverToRunningInstance(std::move(lock.error()));
    }
}

void AppDelegate::becomeRunningInstance(std::unique_ptr<ExclusiveFileLock> lock) {
    instanceOwnership_ = std::move(lock);
    busService_ = ApplicationBusService::publish(bus_, weakCallback(weak_from_this(), &AppDelegate::bringToFront));
    if (!makeCoordinator_) return;
    auto coordinator = makeCoordinator_(weakCallback(weak_from_this(), &AppDelegate::requestTermination));
    if (!coordinator) {
        AppLogger::core().error("Corvale could not start: %s", coordinator.error());
        showStartFailure(coordinator.error().description());
        exit_(startFailedStatus);
        return;
    }
    coordinator_ = std::move(*coordinator);
    coordinator_->start();
    if (busService_) busService_->attachHistory(coordinator_->historyAccess());
}

void AppDelegate::handOverToRunningInstance(Error lockFailure) {
    activateRunningInstance(bus_, [weak = weak_from_this(), lockFailure = std::move(lockFailure)](bool answered) {
        auto self = weak.lock();
        if (!self) return;
        // An answer means the running instance has been reached, so this launch counts as a
        // success with status 0 and shows nothing.
        if (answered) {
            self->exit_(0);
            return;
        }
        AppLogger::core().error("Corvale could not take its single-instance lock: %s", lockFailure);
        self->showStartFailure(localized(exclusiveAccessFailureText, {lockFailure.description()}));
        self->exit_(startFailedStatus);
    });
}

void AppDelegate::showStartFailure(const std::string& reason) {
    QMessageBox alert(QMessageBox::Critical, QString(), text(startFailedText), QMessageBox::Ok);
    alert.setInformativeText(QString::fromStdString(reason));
    alert.exec();
}

void AppDelegate::requestTermination() {
    // The first request starts the preparation and answers no; the service asks again once it
    // succeeded, and that request ends the process.
    if (!termination().shouldTerminate() || std::exchange(exiting_, true)) return;
    // Reached once. The first approved request finds exiting_ false and sets it; a further one
    // finds it true and returns above. A refused request leaves the flag alone, because the check
    // of shouldTerminate() comes first.
    exit_(0);
}

// Makes the service on the first request to quit. It gets two ways back: one to prepare the
// coordinator, and one to repeat the request when the preparation has succeeded.
AppTerminationService& AppDelegate::termination() {
    if (!termination_) {
        termination_ = AppTerminationService::make(
            mainQueue_,
            [weak = weak_from_this()](AppTerminationService::PreparationCompletion completion) {
                if (auto self = weak.lock()) {
                    self->prepareTermination(std::move(completion));
                } else {
                    // With the delegate gone there is nothing left to prepare, so the service is
                    // told to go ahead and not left waiting.
                    completion(true);
                }
            },
            weakCallback(weak_from_this(), &AppDelegate::requestTermination));
    }
    return *termination_;
}

void AppDelegate::prepareTermination(AppTerminationService::PreparationCompletion completion) {
    // No coordinator means no history to save, as before a start or after a failed one, so the
    // request is approved at once.
    if (!coordinator_) {
        completion(true);
        return;
    }
    coordinator_->prepareTermination(std::move(completion), askAboutUnsavedHistory);
}

void AppDelegate::applicationWillTerminate() {
    if (coordinator_) coordinator_->stop();
}

void AppDelegate::bringToFront() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Hidden windows are passed over so that closed ones do not reappear. Qt does not count a
        // minimised window as hidden, so it gets past this check and is restored below.
        if (!window->isWindow() || window->isHidden()) continue;
        // Clears only the minimised flag, so a window that was maximised before comes back
        // maximised.
        if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    }
}

void AppDelegate::observeTerminationRequests() {
    // The signal number is ignored: whichever signal arrives takes the same path as a quit from
    // the menu, with its preparation.
    auto installed = TerminationSignals::install(
        weakCallback(weak_from_this(), [](AppDelegate& self, int) { self.requestTermination(); }));
    if (installed) {
        terminationSignals_ = std::move(*installed);
    } else {
        AppLogger::core().error("Termination signals will end Corvale without saving: %s", installed.error());
    }
    // Qt passes signal arguments the handlers do not take, so these are plain lambdas.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The session is ending. The application is also the context object, so the connection ends
    // with it.
    QObject::connect(application, &QGuiApplication::commitDataRequest, application, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->requestTermination();
    });
    // Stops the coordinator on the way out of the event loop, whichever path led there.
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->applicationWillTerminate();
    });
}

}  // namespace corvale
