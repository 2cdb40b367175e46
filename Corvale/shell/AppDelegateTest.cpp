#include "Corvale/bus/ApplicationBus.h"
#include "Corvale/shell/AppCoordinator.h"
#include "Corvale/shell/AppDelegate.h"
#include "Corvale/shell/QtMainQueue.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "tests/support/ApplicationCoordinatorFactories.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TemporaryDirectory.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

using namespace corvale;
using namespace corvale::testing;

namespace {

/// One start of the application in this process: its own bus connection and its recorded exit.
struct Start {
    // Two starts alive together need different names: `connectToBus` hands back the existing
    // connection when the name is already in use. The exit callback captures `this`, so a `Start`
    // must stay where it was built.
    Start(const std::filesystem::path& lock, const QString& busAddress, const QString& name,
          std::shared_ptr<MainQueue> mainQueue = QtMainQueue::make(),
          AppDelegate::CoordinatorFactory makeCoordinator = nullptr)
        : connection(QDBusConnection::connectToBus(busAddress, name)),
          delegate(AppDelegate::make(
              lock, connection, std::move(mainQueue), [this](int status) { exits.push_back(status); },
              std::move(makeCoordinator))) {}
    // The delegate goes first because it works on the connection. Dropping the name from Qt's
    // table lets the next test use it again; otherwise "first" would still mean a connection to
    // the previous test's bus.
    ~Start() {
        delegate.reset();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // Members are initialised in this order: the delegate is built from the connection, and its
    // exit callback writes to `exits`, so both must exist before it.
    QDBusConnection connection;
    // One entry per exit call, so an exit that happens twice shows up as a second element.
    std::vector<int> exits;
    std::shared_ptr<AppDelegate> delegate;
};

/// What an alert said, and that it was dismissed.
struct SeenAlert {
    QString text;
    QString informativeText;
};

/// Dismisses the next alert that opens, remembering what it said.
void dismissNextAlert(std::optional<SeenAlert>& seen) {
    // On the heap because it outlives this function; it keeps polling until an alert has been
    // handled.
    auto* poller = new QTimer(qApp);
    // `seen` is captured by reference, so the caller's variable must live until the alert has been
    // dismissed.
    QObject::connect(poller, &QTimer::timeout, poller, [poller, &seen] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert) return;
        // The texts are copied before the click, since the box may be gone once it has been
        // answered.
        seen = SeenAlert{alert->text(), alert->informativeText()};
        alert->button(QMessageBox::Ok)->click();
        // Deleted later, not at once, because this code runs inside the timer's own signal.
        poller->deleteLater();
    });
    poller->start(10);
}

/// What the unsaved-history alert said, and the texts of its buttons in their order.
struct SeenQuestion {
    QString text;
    QString informativeText;
    QStringList buttons;
};

/// Answers the next alert by clicking the button with the text `answer`.
void answerNextAlert(std::optional<SeenQuestion>& seen, const QString& answer) {
    auto* poller = new QTimer(qApp);
    QObject::connect(poller, &QTimer::timeout, poller, [poller, &seen, answer] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert) return;
        seen = SeenQuestion{alert->text(), alert->informativeText(), {}};
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : alert->buttons()) {
            seen->buttons << button->text();
            if (button->text() == answer) chosen = button;
        }
        // The poller retires even when no button has the wanted text; `seen` then still tells what
        // was offered, but the alert stays open.
        poller->deleteLater();
        if (chosen) chosen->click();
    });
    poller->start(10);
}

QString english(const char* table, const char* key) { return QString::fromStdString(englishText(table, key)); }

// Sees only a message box that is the active modal widget, which is also the condition the two
// pollers wait for.
bool anAlertIsOpen() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }

}  // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row, so no lock file or claimed bus name
    // carries over.
    void init() {
        folder_.emplace();
        bus_.emplace();
    }
    void cleanup() {
        bus_.reset();
        folder_.reset();
    }

    // Ownership and the bus name are checked before the event loop turns again, so both must be in
    // place when the launch call returns. The short wait afterwards gives a delayed exit or window
    // the chance to appear.
    void firstStartOwnsTheInstanceAndShowsNoWindow() {
        Start first(lock(), address(), "first");
        first.delegate->applicationDidFinishLaunching();
        QVERIFY(first.delegate->ownsInstance());
        QVERIFY(first.connection.interface()->isServiceRegistered(ApplicationBusDefaults::serviceName));
        QTest::qWait(20);
        QVERIFY(first.exits.empty());
        QVERIFY(visibleWindows().empty());
    }

    void secondStartBringsTheRunningInstanceForwardAndEndsSilently() {
        Start first(lock(), address(), "first");
        first.delegate->applicationDidFinishLaunching();
        // Both starts share one QApplication, so this plain widget counts as an open window of the
        // running instance.
        QWidget window;
        window.showMinimized();
        QVERIFY(window.isMinimized());

        Start second(lock(), address(), "second");
        second.delegate->applicationDidFinishLaunching();
        QVERIFY(!second.delegate->ownsInstance());
        bool alertSeen = false;
        // Samples every 5 ms during the wait below, so that an alert which opened and closed again
        // would probably be noticed too.
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] { alertSeen = alertSeen || anAlertIsOpen(); });
        watch.start(5);
        // Both instances live on this thread: the first can answer the second only while this wait
        // turns the event loop.
        QTRY_COMPARE(second.exits, std::vector<int>{0});
        QVERIFY(!alertSeen);
        QVERIFY(!window.isMinimized());  // the running instance raised its open window
        QVERIFY(first.exits.empty());
        QVERIFY(first.delegate->ownsInstance());
    }

    void aNameClaimedDuringTheGracePeriodIsStillFound() {
        // The running instance took the lock a moment ago and has not claimed its name yet.
        auto held = ExclusiveFileLock::acquire(lock());
        QVERIFY(held.has_value());
        auto late = QDBusConnection::connectToBus(address(), "late");
        int activations = 0;
        std::unique_ptr<ApplicationBusService> service;
        // The name appears 300 ms after the second start has found the lock taken, so a single
        // look at the bus would miss it.
        QTimer::singleShot(300, [&] { service = ApplicationBusService::publish(late, [&] { ++activations; }); });

        Start second(lock(), address(), "second");
        second.delegate->applicationDidFinishLaunching();
        QTRY_COMPARE(second.exits, std::vector<int>{0});
        // Exactly one: repeated attempts to find the instance must not bring it forward more than
        // once.
        QCOMPARE(activations, 1);
        service.reset();
        QDBusConnection::disconnectFromBus("late");
    }

    void aHeldLockWithNoInstanceToAskShowsTheStartFailure() {
        // `held` keeps the lock for the whole test, while nobody claims the bus name.
        auto held = ExclusiveFileLock::acquire(lock());
        QVERIFY(held.has_value());
        std::optional<SeenAlert> seen;
        dismissNextAlert(seen);

        Start second(lock(), address(), "second");
        second.delegate->applicationDidFinishLaunching();
        // The alert comes only after the search for a running instance was given up, hence a limit
        // above the macro's usual five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 10000);
        QTRY_COMPARE(second.exits, std::vector<int>{1});
        QCOMPARE(seen->text.toStdString(), englishText("AppDelegateIntl", "startFailed"));
        // The informative text names the lock's failure.
        QVERIFY(seen->informativeText.contains(QStringLiteral("lock ")));
        QVERIFY(seen->informativeText.contains(QString::fromStdString(lock().string())));
    }

    // Neither start can reach a bus. The first still gets the lock and runs; the second finds it
    // taken, has no one to ask and ends with status 1.
    void withoutASessionBusTheLockAloneDecides() {
        Start first(lock(), QStringLiteral("unix:path=/nonexistent/bus"), "nobus-first");
        first.delegate->applicationDidFinishLaunching();
        QVERIFY(first.delegate->ownsInstance());

        std::optional<SeenAlert> seen;
        dismissNextAlert(seen);
        Start second(lock(), QStringLiteral("unix:path=/nonexistent/bus"), "nobus-second");
        second.delegate->applicationDidFinishLaunching();
        QTRY_COMPARE(second.exits, std::vector<int>{1});
        // No wait is needed here: the exit follows the dismissal of the alert.
        QVERIFY(seen.has_value());
    }

    void aLockFileLeftBehindDoesNotBlockTheStart() {
        {
            // An instance that ended without cleaning up leaves its lock file; the kernel has
            // released the lock itself.
            auto previous = ExclusiveFileLock::acquire(lock());
            QVERIFY(previous.has_value());
        }
        // Without the file still on disk the start below would prove nothing about leftovers.
        QVERIFY(std::filesystem::exists(lock()));
        Start start(lock(), address(), "first");
        start.delegate->applicationDidFinishLaunching();
        QVERIFY(start.delegate->ownsInstance());
    }

    void terminationRunsOnceHoweverOftenItIsAskedFor() {
        Start start(lock(), address(), "first");
        start.delegate->applicationDidFinishLaunching();
        start.delegate->requestTermination();
        start.delegate->requestTermination();
        QTRY_COMPARE(start.exits, std::vector<int>{0});
        // The recorder does not end the process, so the delegate can be asked again after its
        // exit; the list must keep its single 0.
        start.delegate->requestTermination();
        QTest::qWait(20);
        QCOMPARE(start.exits, std::vector<int>{0});
    }

    void quittingWithUnsavedHistoryAsksFirst_data() {
        QTest::addColumn<bool>("quitAnyway");
        QTest::newRow("cancel") << false;
        QTest::newRow("quit anyway") << true;
    }

    void quittingWithUnsavedHistoryAsksFirst() {
        QFETCH(bool, quitAnyway);
        const auto queue = QtMainQueue::make();
        ApplicationParts parts(queue);
        // Another owner holds the history, so nothing can be saved.
        auto heldHistory = ExclusiveFileLock::acquire(HistoryStoragePaths{parts.historyFolder()}.ownerLock());
        QVERIFY(heldHistory.has_value());
        // The factory refers to `parts`, which is declared earlier and therefore outlives `start`.
        Start start(lock(), address(), "first", queue, [&](Task requestTermination) {
            auto factories = coordinatorFactories(parts);
            factories.requestTermination = std::move(requestTermination);
            return AppCoordinator::make(queue, std::move(factories));
        });
        start.delegate->applicationDidFinishLaunching();
        // A copy of the pointer, so the coordinator can still be questioned after the delegate has
        // stopped it.
        const auto coordinator = start.delegate->coordinator();
        QVERIFY(coordinator && coordinator->isStarted());
        QTRY_VERIFY(!coordinator->store()->isLoading().value());

        std::optional<SeenQuestion> seen;
        answerNextAlert(seen, english("AppDelegateIntl", quitAnyway ? "quitAnyway" : "cancel"));
        start.delegate->requestTermination();
        QTRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 10000);
        QCOMPARE(seen->text, english("AppDelegateIntl", "unsavedHistoryTitle"));
        QCOMPARE(seen->informativeText, english("AppDelegateIntl", "unsavedHistoryMessage"));
        QCOMPARE(seen->buttons.size(), 2);
        QVERIFY(seen->buttons.contains(english("AppDelegateIntl", "cancel")));
        QVERIFY(seen->buttons.contains(english("AppDelegateIntl", "quitAnyway")));

        if (quitAnyway) {
            QTRY_COMPARE(start.exits, std::vector<int>{0});
        } else {
            // Time for a wrong exit to show itself; cancelling must leave the application running
            // with its shortcuts grabbed again and the preferences window made.
            QTest::qWait(50);
            QVERIFY(start.exits.empty());
            QVERIFY(coordinator->isStarted());
            QCOMPARE(parts.globalShortcuts->grabs().size(), 2u);  // resumed
            QVERIFY(coordinator->windows()->preferencesWindow() != nullptr);
            // A later quit asks again.
            seen.reset();
            // The earlier poller retired with the first alert, so a new one is armed. `seen` was
            // emptied, so the last check passes only through a second alert.
            answerNextAlert(seen, english("AppDelegateIntl", "quitAnyway"));
            start.delegate->requestTermination();
            QTRY_COMPARE(start.exits, std::vector<int>{0});
            QVERIFY(seen.has_value());
        }
        // Called by hand because the recorded exit never makes Qt emit `aboutToQuit`.
        start.delegate->applicationWillTerminate();
        QVERIFY(!coordinator->isStarted());
    }

private:
    std::filesystem::path lock() const { return *folder_ / "Corvale" / ".instance-owner.lock"; }
    QString address() const { return QString::fromStdString(bus_->address()); }
    // Looks at every top-level widget of the process, not just those a delegate opened; a
    // minimised one counts as visible.
    static std::vector<QWidget*> visibleWindows() {
        std::vector<QWidget*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible()) windows.push_back(widget);
        }
        return windows;
    }

    // Optional so that `init` and `cleanup` can build and destroy them around each test.
    std::optional<TemporaryDirectory> folder_;
    std::optional<SessionBus> bus_;
};

CORVALE_REGISTER_QTEST(AppDelegateTest);

#include "AppDelegateTest.moc"
