/*
 * Runs PortalGlobalShortcuts against a test portal on a private session bus. A test registers a
 * hot key, spins the event loop until the completion has stored its answer, then compares what the
 * shortcuts object shows with what the portal printed. Commands such as "activate" and "rebind" go
 * to the portal with send, and its "bound", "closed" and "configure" lines come back through
 * nextLine in the order they were printed, so each test must read them in that order. A recording
 * fallback stands behind the portal and shows whether a call was passed on to it.
 */
#include "Corvale/portal/PortalGlobalShortcuts.h"

#include "CorvaleCore/shortcuts/ShortcutDefaults.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestPortal.h"

#include <QTest>

#include <optional>
#include <string>
#include <vector>

using namespace corvale;
using namespace corvale::testing;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t menu = rawValue(ShortcutAction::menu);
constexpr std::uint32_t paste = rawValue(ShortcutAction::pastePrevious);

/// Where the portal offers nothing: the registrations it was handed, answered at once.
class RecordingRegistrations final : public HotKeyRegistering {
public:
    [[nodiscard]] const CaptureHandler& captureHandler() const override { return capture_; }
    void setCaptureHandler(CaptureHandler handler) override { capture_ = std::move(handler); }
    // Completes before returning and drops the trigger, so a press counter in a test can never
    // rise through the fallback.
    void registerHotKey(std::uint32_t id, const HotKey&, Trigger, Completion completion) override {
        registered.push_back(id);
        if (completion) completion({});
    }
    void unregister(std::uint32_t id) override { unregistered.push_back(id); }
    void unregisterAll() override { ++unregisteredAll; }

    // Ids in call order. Tests compare the whole vector, so a repeated or an extra call fails them
    // too.
    std::vector<std::uint32_t> registered;
    std::vector<std::uint32_t> unregistered;
    int unregisteredAll = 0;

private:
    CaptureHandler capture_;
};

}  // namespace

class PortalGlobalShortcutsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no portal, session or
    // recorded id carries over.
    void init() {
        bus_.emplace();
        fallback_ = std::make_shared<RecordingRegistrations>();
    }
    void cleanup() {
        fallback_.reset();
        bus_.reset();
    }

    // The shortcuts are bound in one session with the recorded keys as preferences; the keys the
    // desktop bound are shown, also when the user changes them later; an activation runs the
    // trigger, or the capture handler while recording.
    void thePortalBindsTheShortcutsAndTheirActivationsRunTheTriggers() {
        // The --bind argument makes the portal report Meta+Alt+M for the menu, which is the text
        // expected in boundTriggers below.
        auto portal = TestPortal::start(CORVALE_TEST_PORTAL, bus_->address(), {"--bind", "menu=Meta+Alt+M"});
        QVERIFY(portal);
        const auto shortcuts = PortalGlobalShortcuts::make(connection(), fallback_, false);
        int menuPresses = 0;
        // Two levels: an empty optional means no answer has come yet, while the result inside it
        // tells success from refusal.
        std::optional<HotKeyResult<void>> answer;
        shortcuts->registerHotKey(
            menu, ShortcutDefaults::menuHotKey(), [&] { ++menuPresses; },
            [&](const HotKeyResult<void>& result) { answer = result; });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        QVERIFY(answer->has_value());
        // Kept because the second registration is expected to close exactly this session.
        const auto firstSession = boundSession(portal->nextLine(5s));
        QVERIFY(!firstSession.empty());
        QCOMPARE(shortcuts->binding().value().method, DesktopShortcutBinding::Method::portal);
        QCOMPARE(shortcuts->binding().value().boundTriggers,
                 (std::map<ShortcutAction, std::string>{{ShortcutAction::menu, "Meta+Alt+M"}}));
        QVERIFY(fallback_->registered.empty());

        // The second shortcut binds both anew, in a session of their own.
        answer.reset();
        int pastePresses = 0;
        shortcuts->registerHotKey(
            paste, ShortcutDefaults::pasteHotKey(), [&] { ++pastePresses; },
            [&](const HotKeyResult<void>& result) { answer = result; });
        // Without the reset above, the first registration's answer would end this wait at once.
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        QVERIFY(answer->has_value());
        const auto line = portal->nextLine(5s);
        QVERIFY(line);
        // Only the end is compared, as the session name stands before it. The menu keeps the
        // trigger given with --bind; the paste shortcut has no such entry and shows its own
        // recorded key.
        QVERIFY2(line->ends_with(" menu=Meta+Alt+M paste-previous=CTRL+LOGO+v"), line->c_str());
        // The closing is read after the new binding's line: the old session goes only once both
        // shortcuts are bound in the new one.
        QCOMPARE(portal->nextLine(5s), "closed " + firstSession);

        portal->send("activate paste-previous");
        QVERIFY(QTest::qWaitFor([&] { return pastePresses == 1; }, 10000));
        std::optional<HotKey> captured;
        shortcuts->setCaptureHandler([&](const HotKey& pressed) { captured = pressed; });
        portal->send("activate menu");
        QVERIFY(QTest::qWaitFor([&] { return captured.has_value(); }, 10000));
        // The handler is given the key registered for the menu, not the trigger text the portal
        // reported.
        QVERIFY(captured->matches(ShortcutDefaults::menuHotKey()));
        // Checked after the capture has arrived, so the activation is known to have been delivered
        // and to have bypassed the trigger.
        QCOMPARE(menuPresses, 0);

        portal->send("rebind menu=Ctrl+Alt+H");
        // The change comes over the bus without any call from this side, so it has to be polled
        // for.
        QVERIFY(QTest::qWaitFor(
            [&] { return shortcuts->binding().value().boundTriggers.at(ShortcutAction::menu) == "Ctrl+Alt+H"; },
            10000));
        shortcuts->unregisterAll();
        QVERIFY(QTest::qWaitFor([&] { return shortcuts->binding().value().boundTriggers.empty(); }, 10000));
        const auto closed = portal->nextLine(5s);
        QVERIFY(closed && closed->starts_with("closed "));
    }

    // A binding the user declines is an error of that shortcut; the ones bound before stay.
    void aDeclinedBindingIsRefusedAndChangesNothing() {
        auto portal = TestPortal::start(CORVALE_TEST_PORTAL, bus_->address(), {"--decline"});
        QVERIFY(portal);
        const auto shortcuts = PortalGlobalShortcuts::make(connection(), fallback_, false);
        std::optional<HotKeyResult<void>> answer;
        int presses = 0;
        shortcuts->registerHotKey(
            menu, ShortcutDefaults::menuHotKey(), [&] { ++presses; },
            [&](const HotKeyResult<void>& result) { answer = result; });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        // An answer has come, but it holds an error instead of success.
        QVERIFY(!answer->has_value());
        QCOMPARE(answer->error(), HotKeyError::desktopRefused());
        QVERIFY(shortcuts->binding().value().boundTriggers.empty());
        portal->send("activate menu");
        // An activation that must not arrive leaves nothing to wait for, so the loop simply runs
        // for a fixed time before the count is checked.
        QTest::qWait(200);
        QCOMPARE(presses, 0);
    }

    // Only a portal of version 2 opens the desktop's dialog for changing the shortcuts.
    void theDesktopsDialogIsOfferedWhereThePortalHasIt_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("configurable");
        QTest::newRow("version 1") << "1" << false;
        QTest::newRow("version 2") << "2" << true;
    }
    void theDesktopsDialogIsOfferedWhereThePortalHasIt() {
        QFETCH(QString, version);
        QFETCH(bool, configurable);
        auto portal = TestPortal::start(CORVALE_TEST_PORTAL, bus_->address(), {"--version", version.toStdString()});
        QVERIFY(portal);
        const auto shortcuts = PortalGlobalShortcuts::make(connection(), fallback_, false);
        std::optional<HotKeyResult<void>> answer;
        shortcuts->registerHotKey(
            menu, ShortcutDefaults::menuHotKey(), [] {}, [&](const HotKeyResult<void>& result) { answer = result; });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        // Names the session for the "configure" line below, and takes the "bound" line out of the
        // way so that the next line read is the dialog's.
        const auto session = boundSession(portal->nextLine(5s));
        QCOMPARE(shortcuts->binding().value().portalCanConfigure, configurable);
        shortcuts->configureShortcuts();
        QTest::qWait(200);
        // Version 2 may take up to five seconds to print the request. For version 1 the expected
        // result is silence, so a short 300 ms wait that ends in nullopt is the success case.
        QCOMPARE(portal->nextLine(configurable ? 5000ms : 300ms),
                 configurable ? std::optional<std::string>("configure " + session) : std::nullopt);
    }

    // Without a portal on the bus, the key grabs take every call, and the page is to say where the
    // user binds the command instead.
    void withoutAPortalTheKeyGrabsTakeOver() {
        // The flag passed as true here is the one expected back as desktopIsSway below.
        const auto shortcuts = PortalGlobalShortcuts::make(connection(), fallback_, true);
        std::optional<HotKeyResult<void>> answer;
        shortcuts->registerHotKey(
            menu, ShortcutDefaults::menuHotKey(), [] {}, [&](const HotKeyResult<void>& result) { answer = result; });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        QVERIFY(answer->has_value());
        QCOMPARE(fallback_->registered, std::vector<std::uint32_t>{menu});
        shortcuts->unregister(menu);
        QTest::qWait(50);
        QCOMPARE(fallback_->unregistered, std::vector<std::uint32_t>{menu});
        const DesktopShortcutBinding binding = shortcuts->binding().value();
        QCOMPARE(binding.method, DesktopShortcutBinding::Method::desktopSettings);
        QVERIFY(binding.desktopIsSway);
    }

private:
    /// A connection of its own to each test's bus: Qt keeps connections by name.
    QDBusConnection connection() {
        // The counter belongs to the test object, which outlives each test's bus, so the names go
        // on as client-1, client-2 and so forth.
        return QDBusConnection::connectToBus(QString::fromStdString(bus_->address()),
                                             QStringLiteral("client-%1").arg(++connections_));
    }

    /// The session of a "bound SESSION …" line, or nothing.
    static std::string boundSession(const std::optional<std::string>& line) {
        // For "bound s1 menu=X" the six characters of "bound " are cut, leaving "s1 menu=X", and
        // the part up to the space is "s1". Without a space, find gives npos and the whole rest is
        // returned.
        if (!line || !line->starts_with("bound ")) return {};
        const std::string rest = line->substr(6);
        return rest.substr(0, rest.find(' '));
    }

    // Optional so that a bus can be started and ended around each test within the one test object.
    std::optional<SessionBus> bus_;
    std::shared_ptr<RecordingRegistrations> fallback_;
    int connections_ = 0;
};

CORVALE_REGISTER_QTEST(PortalGlobalShortcutsTest);

#include "PortalGlobalShortcutsTest.moc"
