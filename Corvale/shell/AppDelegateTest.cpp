#include "Corvale/shell/AppDelegate.h"
#include "Corvale/shell/ApplicationBus.h"
#include "CorvaleCore/runtime/Localization.h"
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
    Start(const std::filesystem::path& lock, const QString& busAddress, const QString& name)
        : connection(QDBusConnection::connectToBus(busAddress, name)),
          delegate(AppDelegate::make(lock, connection, [this](int status) { exits.push_back(status); })) {}
    ~Start() {
        delegate.reset();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    QDBusConnection connection;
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
    auto* poller = new QTimer(qApp);
    QObject::connect(poller, &QTimer::timeout, poller, [poller, &seen] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert) return;
        seen = SeenAlert{alert->text(), alert->informativeText()};
        alert->button(QMessageBox::Ok)->click();
        poller->deleteLater();
    });
    poller->start(10);
}

bool anAlertIsOpen() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }

}  // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder_.emplace();
        bus_.emplace();
    }
    void cleanup() {
        bus_.reset();
        folder_.reset();
    }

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
        QWidget window;
        window.showMinimized();
        QVERIFY(window.isMinimized());

        Start second(lock(), address(), "second");
        second.delegate->applicationDidFinishLaunching();
        QVERIFY(!second.delegate->ownsInstance());
        bool alertSeen = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] { alertSeen = alertSeen || anAlertIsOpen(); });
        watch.start(5);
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
        QTimer::singleShot(300, [&] { service = ApplicationBusService::publish(late, [&] { ++activations; }); });

        Start second(lock(), address(), "second");
        second.delegate->applicationDidFinishLaunching();
        QTRY_COMPARE(second.exits, std::vector<int>{0});
        QCOMPARE(activations, 1);
        service.reset();
        QDBusConnection::disconnectFromBus("late");
    }

    void aHeldLockWithNoInstanceToAskShowsTheStartFailure() {
        auto held = ExclusiveFileLock::acquire(lock());
        QVERIFY(held.has_value());
        std::optional<SeenAlert> seen;
        dismissNextAlert(seen);

        Start second(lock(), address(), "second");
        second.delegate->applicationDidFinishLaunching();
        QTRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 10000);
        QTRY_COMPARE(second.exits, std::vector<int>{1});
        QCOMPARE(seen->text.toStdString(), englishText("AppDelegateIntl", "startFailed"));
        // The informative text names the lock's failure.
        QVERIFY(seen->informativeText.contains(QStringLiteral("lock ")));
        QVERIFY(seen->informativeText.contains(QString::fromStdString(lock().string())));
    }

    void withoutASessionBusTheLockAloneDecides() {
        Start first(lock(), QStringLiteral("unix:path=/nonexistent/bus"), "nobus-first");
        first.delegate->applicationDidFinishLaunching();
        QVERIFY(first.delegate->ownsInstance());

        std::optional<SeenAlert> seen;
        dismissNextAlert(seen);
        Start second(lock(), QStringLiteral("unix:path=/nonexistent/bus"), "nobus-second");
        second.delegate->applicationDidFinishLaunching();
        QTRY_COMPARE(second.exits, std::vector<int>{1});
        QVERIFY(seen.has_value());
    }

    void aLockFileLeftBehindDoesNotBlockTheStart() {
        {
            // An instance that ended without cleaning up leaves its lock file; the kernel has
            // released the lock itself.
            auto previous = ExclusiveFileLock::acquire(lock());
            QVERIFY(previous.has_value());
        }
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
        QCOMPARE(start.exits, std::vector<int>{0});
    }

private:
    std::filesystem::path lock() const { return *folder_ / "Corvale" / ".instance-owner.lock"; }
    QString address() const { return QString::fromStdString(bus_->address()); }
    static std::vector<QWidget*> visibleWindows() {
        std::vector<QWidget*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible()) windows.push_back(widget);
        }
        return windows;
    }

    std::optional<TemporaryDirectory> folder_;
    std::optional<SessionBus> bus_;
};

CORVALE_REGISTER_QTEST(AppDelegateTest);

#include "AppDelegateTest.moc"
