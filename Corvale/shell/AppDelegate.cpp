#include "Corvale/shell/AppDelegate.h"

#include "Corvale/shell/ApplicationBus.h"
#include "Corvale/shell/TerminationSignals.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace corvale {

namespace {

constexpr LocalizedText startFailedText{"AppDelegateIntl", "startFailed", "Corvale could not start.",
                                        "AppDelegate: startFailed."};
constexpr LocalizedText exclusiveAccessFailureText{
    "AppDelegateIntl", "exclusiveAccessFailure",
    "Another copy of Corvale seems to be running, but it could not be reached. (%1$s)",
    "AppDelegate: exclusiveAccessFailure. Arguments: error."};
const LocalizedTextTable texts{&startFailedText, &exclusiveAccessFailureText};

/// The exit status of a start that could neither run nor hand over to a running instance.
constexpr int startFailedStatus = 1;

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::make(std::filesystem::path instanceLock, QDBusConnection bus, Exit exit) {
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(instanceLock), std::move(bus), std::move(exit)));
}

AppDelegate::AppDelegate(std::filesystem::path instanceLock, QDBusConnection bus, Exit exit)
    : instanceLockPath_(std::move(instanceLock)), bus_(std::move(bus)), exit_(std::move(exit)) {}

AppDelegate::~AppDelegate() = default;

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
    // The coordinator is created and started here once the core's services it wires exist.
}

void AppDelegate::handOverToRunningInstance(Error lockFailure) {
    activateRunningInstance(bus_, [weak = weak_from_this(), lockFailure = std::move(lockFailure)](bool answered) {
        auto self = weak.lock();
        if (!self) return;
        if (answered) {
            self->exit_(0);
            return;
        }
        self->showStartFailure(lockFailure);
        self->exit_(startFailedStatus);
    });
}

void AppDelegate::showStartFailure(const Error& lockFailure) {
    AppLogger::core().error("Corvale could not take its single-instance lock: %s", lockFailure);
    QMessageBox alert(QMessageBox::Critical, QString(), QString::fromStdString(localized(startFailedText)),
                      QMessageBox::Ok);
    alert.setInformativeText(
        QString::fromStdString(localized(exclusiveAccessFailureText, {lockFailure.description()})));
    alert.exec();
}

void AppDelegate::requestTermination() {
    if (std::exchange(terminating_, true)) return;
    prepareTermination([weak = weak_from_this()](bool approved) {
        auto self = weak.lock();
        if (!self) return;
        if (approved) {
            self->exit_(0);
        } else {
            self->terminating_ = false;
        }
    });
}

void AppDelegate::prepareTermination(std::function<void(bool approved)> completion) {
    // Without a coordinator there is nothing to suspend or flush. The coordinator's termination
    // flow (suspend capture, flush the history, the unsaved-history alert) plugs in here.
    completion(true);
}

void AppDelegate::applicationWillTerminate() {
    // The coordinator is stopped here once it exists.
}

void AppDelegate::bringToFront() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isWindow() || window->isHidden()) continue;
        if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    }
}

void AppDelegate::observeTerminationRequests() {
    auto installed = TerminationSignals::install(
        weakCallback(weak_from_this(), [](AppDelegate& self, int) { self.requestTermination(); }));
    if (installed) {
        terminationSignals_ = std::move(*installed);
    } else {
        AppLogger::core().error("Termination signals will end Corvale without saving: %s", installed.error());
    }
    // Qt passes signal arguments the handlers do not take, so these are plain lambdas.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QObject::connect(application, &QGuiApplication::commitDataRequest, application, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->requestTermination();
    });
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->applicationWillTerminate();
    });
}

}  // namespace corvale
