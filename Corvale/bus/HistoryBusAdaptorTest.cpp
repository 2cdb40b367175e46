/*
 * Drives the history interface over a private session bus: one connection, named "service",
 * publishes it and another, named "client", calls it, both from this process. Each test starts on
 * a fresh bus, publishes the service and talks to it through call(), which keeps the event loop
 * turning so that the service can answer. One test compares the introspection answer with the XML
 * file in the tree. The other follows the service from before a history is attached, through an
 * append and its change signal, to the listing and the error answers.
 */
#include "Corvale/bus/ApplicationBus.h"
#include "Corvale/bus/HistoryBus.h"
#include "Corvale/shell/QtMainQueue.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/platform/MemoryPasteboard.h"
#include "CorvaleCore/settings/PreferencesFile.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TemporaryDirectory.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

using namespace corvale;
using namespace corvale::testing;

namespace {

/// The members of the interface `name` in the introspection document `xml` as they travel, one text
/// each: "method ListEntries(uu) -> aa{sv}u". Argument names are left out: Qt names no return value.
QSet<QString> membersOf(const QString& xml, const QString& name) {
    // A set, so the order in which a document lists its members does not matter.
    QSet<QString> members;
    QXmlStreamReader reader(xml);
    bool inside = false;
    QString member, in, out;
    while (!reader.atEnd()) {
        // A malformed document ends the loop too, since the reader counts as at its end after an
        // error; what was gathered until then is returned.
        reader.readNext();
        const auto attribute = [&](const char* key) {
            return reader.attributes().value(QLatin1String(key)).toString();
        };
        // Set anew at each interface start and not cleared at its end: the next interface with
        // another name turns it off, which keeps the members of the standard D-Bus interfaces out.
        if (reader.isStartElement() && reader.name() == u"interface") inside = attribute("name") == name;
        if (!inside) continue;
        const bool isMember = reader.name() == u"method" || reader.name() == u"signal";
        if (reader.isStartElement() && isMember) {
            member = reader.name().toString() + QLatin1Char(' ') + attribute("name");
            // Cleared for each member, or the types of the one before would run on into it. Only
            // the direction "out" leads to `out`; an argument that states no direction is gathered
            // in `in`.
            in.clear();
            out.clear();
        } else if (reader.isStartElement() && reader.name() == u"arg") {
            (attribute("direction") == u"out" ? out : in) += attribute("type");
        } else if (reader.isEndElement() && isMember) {
            members.insert(member + QLatin1Char('(') + in + QStringLiteral(") -> ") + out);
        }
    }
    return members;
}

}  // namespace

/// The history interface on a private bus, over the real history, with the application's event loop.
class HistoryBusAdaptorTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        bus_.emplace();
        changesSeen_ = 0;
    }
    void cleanup() {
        // The service goes before the connection it is published on, and both connections before
        // the bus.
        service_.reset();
        // connectToBus returns the connection already known under a name, so without these two
        // lines the next test would be handed one to a bus that is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        bus_.reset();
    }

    // The interface that the running instance shows is the one described in the tree, on the wire.
    void theInterfaceIsTheOneDescribedInTheTree() {
        // No history is attached here: the description has to be complete without one.
        service_ = ApplicationBusService::publish(connection(QStringLiteral("service")), [] {});
        QVERIFY(service_);
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QFile described(QStringLiteral(CORVALE_HISTORY_INTERFACE_XML));
        QVERIFY(described.open(QIODevice::ReadOnly));
        const QSet<QString> expected =
            membersOf(QString::fromUtf8(described.readAll()), HistoryBusDefaults::interfaceName);
        // Guards the comparison below, since two empty sets would compare equal if neither
        // document yielded a member. A member added to the interface changes this number too.
        QCOMPARE(expected.size(), 13);
        QCOMPARE(membersOf(reply.arguments().value(0).toString(), HistoryBusDefaults::interfaceName), expected);
    }

    // Until the history is attached, the interface says so; then it answers and tells of changes.
    void callsAreServedOnceTheHistoryIsAttached() {
        service_ = ApplicationBusService::publish(connection(QStringLiteral("service")), [] {});
        QVERIFY(service_);
        // The `u` suffixes matter: a uint travels as the D-Bus type u, which the signature uu asks
        // for, while a plain 0 would travel as i.
        const QDBusMessage early = call(HistoryBusDefaults::interfaceName, QStringLiteral("ListEntries"), {0u, 10u});
        QCOMPARE(early.errorName(), HistoryBusDefaults::notAvailableError);

        TemporaryDirectory folder;
        const auto queue = QtMainQueue::make();
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.directory = folder / "history";
        configuration.store.maxItems = 10;
        configuration.store.maxStorageBytes = 1'000'000;
        const auto store = BackgroundHistoryStore::make(queue, std::move(configuration));
        const auto settings = SettingsStore::make(PreferencesFile::open(folder / "preferences.json"));
        // One store stands in for three roles. The restorer stays null on purpose: the Restore
        // call below expects the error that follows from it.
        service_->attachHistory(HistoryAccess::make({
            .mainQueue = queue,
            .history = store,
            .commands = store,
            .items = store,
            .restorer = nullptr,
            .settings = settings,
            .pasteboard = std::make_shared<MemoryPasteboard>("memory:history-bus"),
            .showQuickMenu = nullptr,
            .showHistory = nullptr,
            .showPreferences = nullptr,
        }));
        // Connected before the append, or the signal could pass before anyone listens.
        QVERIFY(client().connect(ApplicationBusDefaults::serviceName, ApplicationBusDefaults::objectPath,
                                 HistoryBusDefaults::interfaceName, QStringLiteral("HistoryChanged"), this,
                                 SLOT(historyChanged())));
        QVERIFY(store->append(ClipboardItem(Uuid::random(), ClipboardItem::Kind::text, Date::now(),
                                            std::string("over the bus"), {}, {}, {}, false)));
        // The signal arrives through the event loop, which this macro turns while it checks the
        // count again and again, for at most 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(changesSeen_, 1, 10000);

        const QDBusMessage listed = call(HistoryBusDefaults::interfaceName, QStringLiteral("ListEntries"), {0u, 10u});
        QCOMPARE(listed.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(listed.arguments().value(1).toUInt(), 1u);
        // A nested type such as aa{sv} arrives as a QDBusArgument not yet read; qdbus_cast unpacks
        // it.
        const auto entries = qdbus_cast<BusEntries>(listed.arguments().value(0));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(listedEntryOf(entries.front())->preview, std::string("over the bus"));
        const QString id = QString::fromStdString(listedEntryOf(entries.front())->id);
        const QDBusMessage restore = call(HistoryBusDefaults::interfaceName, QStringLiteral("Restore"), {id});
        QCOMPARE(restore.errorName(), HistoryBusDefaults::notAvailableError);
        // The error carries the shared prefix, by which the command-line client tells a refusal
        // from an instance it cannot reach.
        const QDBusMessage unknown =
            call(HistoryBusDefaults::interfaceName, QStringLiteral("GetData"), {QStringLiteral("no id"), QString()});
        QCOMPARE(unknown.errorName(), HistoryBusDefaults::errorPrefix + QStringLiteral("UnknownEntry"));
        // Let go here because the temporary folder is removed at the end of this body, before
        // cleanup() runs. A test that stops early leaves the service to cleanup().
        service_.reset();
    }

    // Has to be a slot: the string-based connect above finds it by name through the meta-object.
    void historyChanged() { ++changesSeen_; }

private:
    QDBusConnection connection(const QString& name) const {
        // The first use of a name opens the connection and later ones get the same one back, so
        // call() talks over the connection on which the signal was subscribed.
        return QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), name);
    }
    QDBusConnection client() const { return connection(QStringLiteral("client")); }

    /// Calls `method` and waits for the answer while the event loop turns, since the service answers
    /// on this same thread.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments) const {
        auto message = QDBusMessage::createMethodCall(ApplicationBusDefaults::serviceName,
                                                      ApplicationBusDefaults::objectPath, interface, method);
        message.setArguments(arguments);
        // The call gives up after 5 seconds and the wait below after 10, so a call without an
        // answer normally finishes as an error reply; the empty message is the last resort.
        QDBusPendingCall pending = client().asyncCall(message, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000)) return {};
        return pending.reply();
    }

    std::optional<SessionBus> bus_;
    std::unique_ptr<ApplicationBusService> service_;
    int changesSeen_ = 0;
};

CORVALE_REGISTER_QTEST(HistoryBusAdaptorTest);

#include "HistoryBusAdaptorTest.moc"
