/*
 * Runs both sides of the application interface in one process and on one thread, through two named
 * connections to a bus that is set up anew for each test. Since the service answers on the thread
 * that waits for it, waiting for its answers has to turn the event loop. The tests cover answered
 * and refused calls, the single owner of the name, and activation with and without a running
 * instance.
 */
#include "Corvale/bus/ApplicationBus.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/SessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>

using namespace corvale;
using namespace corvale::testing;

class ApplicationBusTest : public QObject {
    Q_OBJECT

private slots:
    void init() { bus_.emplace(); }
    // `connectToBus` hands back an existing connection for a name it knows, so one left open would
    // still point to the old bus in the next test.
    void cleanup() {
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("client");
        bus_.reset();
    }

    void theRunningInstanceAnswersTheFreedesktopApplicationInterface() {
        int activations = 0;
        auto service = ApplicationBusService::publish(connection("service"), [&] { ++activations; });
        QVERIFY(service);
        const QDBusConnection client = connection("client");

        // `call` returns the error of the reply; an invalid error means that the call was answered
        // normally.
        QVERIFY(!call(client, "Activate", {QVariantMap()}).isValid());
        QVERIFY(!call(client, "Open", {QStringList{"file:///tmp/a"}, QVariantMap()}).isValid());
        QCOMPARE(activations, 2);

        const QDBusError refused = call(client, "ActivateAction", {"quit", QVariantList(), QVariantMap()});
        QCOMPARE(refused.type(), QDBusError::NotSupported);
        QCOMPARE(activations, 2);

        // The name goes with the service.
        service.reset();
        // The bus daemon answers this blocking question, not the service, so no event loop is
        // needed.
        QVERIFY(!client.interface()->isServiceRegistered(ApplicationBusDefaults::serviceName));
    }

    void theNameHasOneOwner() {
        auto first = ApplicationBusService::publish(connection("service"), [] {});
        QVERIFY(first);
        // Object paths belong to a connection, so with a second connection the bus name is what
        // collides.
        QVERIFY(!ApplicationBusService::publish(connection("client"), [] {}));
        QVERIFY(first);
    }

    void activatingAnswersWhetherAnInstanceAnswered() {
        int activations = 0;
        auto service = ApplicationBusService::publish(connection("service"), [&] { ++activations; });
        std::optional<bool> answered;
        activateRunningInstance(connection("client"), [&](bool value) { answered = value; });
        QTRY_VERIFY(answered.has_value());
        QVERIFY(*answered);
        QCOMPARE(activations, 1);

        service.reset();
        answered.reset();
        // With no owner the first call fails with `ServiceUnknown`, the request waits 2000 ms for
        // the name and then answers false; the limit of 10000 ms leaves room for that.
        activateRunningInstance(connection("client"), [&](bool value) { answered = value; });
        QTRY_VERIFY_WITH_TIMEOUT(answered.has_value(), 10000);  // after the grace period
        QVERIFY(!*answered);
    }

private:
    QDBusConnection connection(const QString& name) const {
        return QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), name);
    }
    /// Calls `method` of the interface and waits for the answer while the event loop turns, since
    /// the service answers on this same thread.
    static QDBusError call(const QDBusConnection& client, const QString& method, const QVariantList& arguments) {
        auto message =
            QDBusMessage::createMethodCall(ApplicationBusDefaults::serviceName, ApplicationBusDefaults::objectPath,
                                           ApplicationBusDefaults::interfaceName, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = client.asyncCall(message, 5000);
        // The call's own limit of 5000 ms normally ends the wait first. Should it not, the made-up
        // `Timeout` error keeps a missing answer from passing as success.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000)) return QDBusError(QDBusError::Timeout, "");
        return pending.error();
    }

    std::optional<SessionBus> bus_;
};

CORVALE_REGISTER_QTEST(ApplicationBusTest);

#include "ApplicationBusTest.moc"
