/*
 * Tests both sources of a wake: logind's signal, sent over a private bus, and the fallback, used
 * when the bus connection is not connected. An ObserverList plays the workspace's notice, so a
 * test can fire it at will.
 */
#include "Corvale/shell/SystemWake.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/SessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

using namespace corvale;

class SystemWakeTest : public QObject {
    Q_OBJECT

private slots:
    // logind's announcement on a private bus standing for the system bus: going to sleep is not a
    // wake, coming back is; the workspace's own notice is not needed then.
    void logindsAnnouncementOfTheEndOfSleepIsAWake() {
        corvale::testing::SessionBus bus;
        const QString address = QString::fromStdString(bus.address());
        // Two separate connections make the signal travel over the bus as it would between two
        // processes. Their names are used again at the end to close them.
        QDBusConnection logind = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
        QDBusConnection listener = QDBusConnection::connectToBus(address, QStringLiteral("listener"));
        QVERIFY(logind.isConnected() && listener.isConnected());
        // The listener subscribes to signals from this service name, so the sender has to own it
        // before it announces anything.
        QVERIFY(logind.registerService(SystemWakeDefaults::logindService));

        ObserverList<> workspaceWakes;
        bool askedWorkspace = false;
        const auto wake = SystemWake::make(listener, [&](std::function<void()> observer) {
            askedWorkspace = true;
            return workspaceWakes.add(std::move(observer));
        });
        // make() asks the fallback, if at all, before it returns, so the flag is final here.
        QVERIFY(!askedWorkspace);
        int wakes = 0;
        const Subscription observation = wake->observe([&] { ++wakes; });

        const auto announce = [&](bool goingToSleep) {
            QDBusMessage signal = QDBusMessage::createSignal(
                SystemWakeDefaults::logindPath, SystemWakeDefaults::logindInterface, SystemWakeDefaults::sleepSignal);
            signal << goingToSleep;
            QVERIFY(logind.send(signal));
        };
        announce(true);
        announce(false);
        QTRY_COMPARE(wakes, 1);
        // The count may reach 1 before everything has arrived; the wait gives a surplus notice
        // time to show.
        QTest::qWait(50);
        QCOMPARE(wakes, 1);

        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    }

    void withoutASystemBusTheWorkspaceTellsOfWakes() {
        ObserverList<> workspaceWakes;
        // No connection was ever opened under this name, so isConnected() is false and make()
        // turns to the fallback.
        const auto wake =
            SystemWake::make(QDBusConnection(QStringLiteral("no bus at all")),
                             [&](std::function<void()> observer) { return workspaceWakes.add(std::move(observer)); });
        int wakes = 0;
        Subscription observation = wake->observe([&] { ++wakes; });
        workspaceWakes.notify();
        QCOMPARE(wakes, 1);
        // The workspace still notifies the SystemWake object after this, but that has no observer
        // left to call.
        observation.reset();
        workspaceWakes.notify();
        QCOMPARE(wakes, 1);
    }
};

CORVALE_REGISTER_QTEST(SystemWakeTest);

#include "SystemWakeTest.moc"
