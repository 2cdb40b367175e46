#include "CorvaleCore/settings/ShortcutSettingsStore.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/settings/ShortcutRecorder.h"
#include "CorvaleCore/shortcuts/HotKeyManager.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/ScriptedGlobalShortcuts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <map>

namespace corvale {
namespace {

using Modifier = HotKey::Modifier;
using testing::englishText;

// Modifier bits as a `KeyDownEvent` carries them. A `KeyCombination` uses different ones: control
// with option is 0x40000 | 0x80000 here but 0x1000 | 0x800 there, so the two kinds of mask must
// not be mixed.
constexpr std::uint64_t shiftFlag = 0x20000;
constexpr std::uint64_t controlFlag = 0x40000;
constexpr std::uint64_t optionFlag = 0x80000;
constexpr std::uint64_t commandFlag = 0x100000;

// What the desktop is expected to be asked for when the default keys are registered. Both use key
// code 9 and differ in one modifier bit, 0x200 against 0x1000, so a test that ignored the
// modifiers could not tell them apart. If the defaults change, these have to change with them.
const KeyCombination menuCombination{.keyCode = 9, .modifiers = 0x100 | 0x200};
const KeyCombination pasteCombination{.keyCode = 9, .modifiers = 0x100 | 0x1000};

// The display string is taken as given, not derived from the key code, so the caller has to keep
// the two in step.
HotKey hotKey(std::uint16_t keyCode, HotKey::Modifiers modifiers, std::string displayString) {
    return HotKey{.keyCode = keyCode, .modifiers = std::move(modifiers), .displayString = std::move(displayString)};
}

// Differs from both defaults, so it serves as the free combination to move to. The desktop sees it
// as key code 40 with modifiers 0x1000 | 0x800.
const HotKey controlOptionK = hotKey(40, {Modifier::control, Modifier::option}, "⌃⌥K");

// Looks up the action's title first and inserts it into the message. `titleKey` names the action
// that holds the combination, not the one that was refused.
std::string alreadyAssigned(std::string_view titleKey) {
    return englishText("ShortcutSettingsStoreIntl", "alreadyAssigned", {englishText("ShortcutActionIntl", titleKey)});
}

/// A shortcut store over a real settings store and hot key manager, with a scripted desktop that
/// answers through a main queue pumped by hand.
class ShortcutSettingsStoreTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture and count presses, which shows whether a press reached an
    // action or was taken for a recording.
    std::shared_ptr<ShortcutSettingsStore> makeStore(bool pasteEnabled = true) {
        return ShortcutSettingsStore::make(
            settings, manager, pasteEnabled, [this] { ++menuPresses; }, [this] { ++pastePresses; });
    }

    /// Lets the desktop answer everything asked so far.
    void settle() { queue.runUntilIdle(); }

    /// Changes the shortcut and lets it be carried out; returns whether the action now has `key`
    /// without an error.
    bool change(ShortcutSettingsStore& store, ShortcutAction action, const HotKey& key) {
        // The outcome may depend on the desktop's answer, so the error and the setting can be read
        // reliably only after settling.
        store.change(action, key);
        settle();
        // Both conditions are needed: when the refused key equals the stored one, the key
        // comparison alone would pass, and the error alone would not show that the new key was
        // stored.
        return !store.error(action) && store.hotKey(action) == key;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The desktop and the manager are built on the queue, and the settings file lies in
    // the temporary folder.
    ManualMainQueue queue;
    testing::TemporaryDirectory folder;
    std::shared_ptr<SettingsStore> settings = SettingsStore::make(PreferencesFile::open(folder / "preferences.json"));
    std::shared_ptr<testing::ScriptedGlobalShortcuts> desktop =
        std::make_shared<testing::ScriptedGlobalShortcuts>(queue);
    std::shared_ptr<HotKeyManager> manager = HotKeyManager::make(queue, desktop);
    int menuPresses = 0;
    int pastePresses = 0;
};

// Follows one store from start to stop: registration, presses reaching the right callback, and
// release of both combinations.
TEST_F(ShortcutSettingsStoreTest, StartingRegistersBothDefaults) {
    const auto store = makeStore();
    // Subscribing delivers the current value at once, so the list begins with the value before
    // `start`. The expected `{false}` therefore means that nothing was assigned while starting,
    // not even a brief true before the answers came.
    std::vector<bool> unavailable;
    const Subscription observed =
        store->hasUnavailableShortcut().subscribe([&](const bool& value) { unavailable.push_back(value); });
    store->start();
    store->start();  // once
    settle();
    EXPECT_EQ(store->workingActions(), (std::set{ShortcutAction::menu, ShortcutAction::pastePrevious}));
    // Compares the requests made, in order, so a second registration caused by the repeated
    // `start` would show up as extra entries.
    EXPECT_EQ(desktop->grabCalls, (std::vector{menuCombination, pasteCombination}));
    EXPECT_EQ(unavailable, std::vector<bool>{false});
    EXPECT_EQ(store->error(ShortcutAction::menu), std::nullopt);
    EXPECT_EQ(store->error(ShortcutAction::pastePrevious), std::nullopt);
    ASSERT_TRUE(desktop->press(menuCombination));
    ASSERT_TRUE(desktop->press(pasteCombination));
    EXPECT_EQ(menuPresses, 1);
    EXPECT_EQ(pastePresses, 1);

    store->stop();
    settle();

    EXPECT_TRUE(desktop->grabs().empty());
    EXPECT_TRUE(store->workingActions().empty());
    // Nothing is registered any more, yet this is false, because a stopped store has no shortcut
    // that ought to work.
    EXPECT_FALSE(store->hasUnavailableShortcut().value());
}

TEST_F(ShortcutSettingsStoreTest, TheOtherActionsCombinationIsRefused) {
    const auto store = makeStore();
    store->start();
    settle();
    EXPECT_FALSE(change(*store, ShortcutAction::pastePrevious, ShortcutDefaults::menuHotKey()));
    EXPECT_EQ(store->error(ShortcutAction::pastePrevious), alreadyAssigned("quickSelect"));
    EXPECT_EQ(settings->pasteHotKey().value(), ShortcutDefaults::pasteHotKey());
    // The refused change must not have released the paste shortcut's old registration.
    EXPECT_TRUE(desktop->press(pasteCombination));
    EXPECT_EQ(pastePresses, 1);
    // The paste action is named by what it does: without immediate paste it swaps.
    EXPECT_FALSE(change(*store, ShortcutAction::menu, ShortcutDefaults::pasteHotKey()));
    EXPECT_EQ(store->error(ShortcutAction::menu), alreadyAssigned("swapLatest"));
    // The holder's title depends on this setting at the time of the refusal, so repeating the same
    // change now gives a different text.
    settings->immediatelyPasteFromGlobalMenu().set(true);
    EXPECT_FALSE(change(*store, ShortcutAction::menu, ShortcutDefaults::pasteHotKey()));
    EXPECT_EQ(store->error(ShortcutAction::menu), alreadyAssigned("pastePrevious"));
    // The menu action has an error here, but its old registration still works. The flag follows
    // the registrations, not the error texts.
    EXPECT_FALSE(store->hasUnavailableShortcut().value());
}

TEST_F(ShortcutSettingsStoreTest, EqualStoredKeysLeaveThePasteShortcutUnregisteredUntilOneChanges) {
    // Written straight to the settings, since `change` would refuse a combination that the menu
    // already uses. This is how a store can find equal keys when it starts.
    settings->pasteHotKey().set(ShortcutDefaults::menuHotKey());
    {
        // With paste off the clash is still reported as the paste action's error, so the user can
        // see it before paste is switched on.
        const auto store = makeStore(false);
        store->start();
        settle();
        EXPECT_EQ(store->error(ShortcutAction::pastePrevious), alreadyAssigned("quickSelect"));
        EXPECT_FALSE(store->hasUnavailableShortcut().value());  // paste is not wanted now
        // The next store uses the same manager and the same registration ids, so this one has to
        // let go first.
        store->stop();
        settle();
    }
    const auto store = makeStore();
    store->start();
    settle();
    // When the stored keys are equal, the menu gets the combination and the paste action is left
    // out.
    EXPECT_EQ(store->workingActions(), std::set{ShortcutAction::menu});
    EXPECT_EQ(store->error(ShortcutAction::pastePrevious), alreadyAssigned("quickSelect"));
    EXPECT_TRUE(store->hasUnavailableShortcut().value());
    // Moving the menu elsewhere lets the paste shortcut work.
    ASSERT_TRUE(change(*store, ShortcutAction::menu, controlOptionK));
    EXPECT_EQ(settings->menuHotKey().value(), controlOptionK);
    // The change to the menu also makes the store try the paste shortcut again, with the key it
    // already had stored.
    EXPECT_EQ(store->workingActions(), (std::set{ShortcutAction::menu, ShortcutAction::pastePrevious}));
    EXPECT_EQ(store->error(ShortcutAction::pastePrevious), std::nullopt);
    EXPECT_FALSE(store->hasUnavailableShortcut().value());
    // This was the menu's combination at the start; the press now has to reach the paste callback.
    ASSERT_TRUE(desktop->press(menuCombination));
    EXPECT_EQ(pastePresses, 1);
}

TEST_F(ShortcutSettingsStoreTest, ThePasteShortcutFollowsPasteEnabled) {
    const auto store = makeStore();
    store->start();
    settle();
    // The menu already holds this combination, so marking it as taken affects new requests for it.
    // If switching paste off or on registered the menu again, that request would be refused and
    // the menu would drop out of the working actions checked below.
    desktop->heldElsewhere = {menuCombination};
    store->setPasteEnabled(false);
    settle();
    EXPECT_FALSE(desktop->press(pasteCombination));
    EXPECT_EQ(store->workingActions(), std::set{ShortcutAction::menu});
    EXPECT_FALSE(store->hasUnavailableShortcut().value());

    // A change while paste is off is only tried, then stored unregistered.
    ASSERT_TRUE(change(*store, ShortcutAction::pastePrevious, controlOptionK));
    EXPECT_EQ(settings->pasteHotKey().value(), controlOptionK);
    EXPECT_EQ(store->workingActions(), std::set{ShortcutAction::menu});
    // The one grab left is the menu's: the trial grab for the new paste key was released again
    // after it succeeded.
    EXPECT_EQ(desktop->grabs().size(), 1u);

    store->setPasteEnabled(true);
    settle();

    EXPECT_EQ(store->workingActions(), (std::set{ShortcutAction::menu, ShortcutAction::pastePrevious}));
    // Switching paste on registers the key stored during the trial, not the default that was
    // registered before.
    EXPECT_TRUE(desktop->press({.keyCode = 40, .modifiers = 0x1000 | 0x800}));
    EXPECT_EQ(pastePresses, 1);
}

TEST_F(ShortcutSettingsStoreTest, ACombinationTheDesktopRefusesKeepsTheOldOne) {
    const auto store = makeStore();
    // Set before `start`, so the refusal happens while activating and the text is "unavailable".
    // The refusal further down happens during a change and gives "unchanged", around the same
    // reason from the manager.
    desktop->heldElsewhere = {pasteCombination};
    store->start();
    settle();
    const std::string inUse = englishText("HotKeyManagerIntl", "alreadyInUse");
    EXPECT_EQ(store->error(ShortcutAction::pastePrevious),
              englishText("ShortcutSettingsStoreIntl", "unavailable", {inUse}));
    EXPECT_TRUE(store->hasUnavailableShortcut().value());
    // The user picks another combination; it works, and the store says so.
    ASSERT_TRUE(change(*store, ShortcutAction::pastePrevious, controlOptionK));
    EXPECT_FALSE(store->hasUnavailableShortcut().value());
    EXPECT_EQ(store->error(ShortcutAction::pastePrevious), std::nullopt);

    // Replaces the list rather than adding to it: now just control with key code 11 is taken,
    // which is the combination tried next.
    desktop->heldElsewhere = {{.keyCode = 11, .modifiers = 0x1000}};
    EXPECT_FALSE(change(*store, ShortcutAction::menu, hotKey(11, {Modifier::control}, "⌃B")));
    EXPECT_EQ(store->error(ShortcutAction::menu), englishText("ShortcutSettingsStoreIntl", "unchanged", {inUse}));
    EXPECT_EQ(settings->menuHotKey().value(), ShortcutDefaults::menuHotKey());
    // The old grab outlived the refused one, so the shortcut still fires and the flag below stays
    // false despite the error.
    EXPECT_TRUE(desktop->press(menuCombination));
    EXPECT_EQ(menuPresses, 1);
    EXPECT_FALSE(store->hasUnavailableShortcut().value());
}

TEST_F(ShortcutSettingsStoreTest, InvalidStoredOrRecordedKeysShowWhy) {
    // Bypasses the validation in `change`, so the key is first judged when the store starts. The
    // reason shown is the hot key model's own, without the "unavailable" text around it.
    settings->menuHotKey().set(hotKey(53, {Modifier::command}, "⌘⎋"));
    const auto store = makeStore();
    store->start();
    settle();
    EXPECT_EQ(store->error(ShortcutAction::menu), englishText("HotKeyIntl", "invalidKey"));
    EXPECT_TRUE(store->hasUnavailableShortcut().value());
    // Shift alone does not count as a sufficient modifier. The failed change also replaces the
    // earlier error with its own.
    EXPECT_FALSE(change(*store, ShortcutAction::menu, hotKey(9, {Modifier::shift}, "⇧V")));
    EXPECT_EQ(store->error(ShortcutAction::menu), englishText("HotKeyIntl", "modifierRequired"));
    // The menu had no working registration until now, so this checks that a change can repair a
    // failed start and not just move a working shortcut.
    ASSERT_TRUE(change(*store, ShortcutAction::menu, ShortcutDefaults::menuHotKey()));
    EXPECT_FALSE(store->hasUnavailableShortcut().value());
}

/// Every value the store's observable state takes from the subscription on, and the working actions
/// at each assignment.
struct Observed {
    // Begins with the value at the time of subscribing; later entries are assignments. The error
    // lists work the same way.
    std::vector<bool> unavailable;
    std::map<ShortcutAction, std::vector<std::optional<std::string>>> errors;
    // Filled from all three subscriptions in the order they fire, so it catches an action that
    // drops out for a moment while another value is being assigned.
    std::vector<std::set<ShortcutAction>> working;
    // Declared last so that it is destroyed first, ending the callbacks before the lists they
    // write to are gone.
    std::vector<Subscription> subscriptions;

    // The callbacks keep `this` and a reference to the store, so the object must stay where it was
    // built and the store must outlive it.
    explicit Observed(ShortcutSettingsStore& store) {
        subscriptions.push_back(store.hasUnavailableShortcut().subscribe([this, &store](const bool& value) {
            unavailable.push_back(value);
            working.push_back(store.workingActions());
        }));
        for (const ShortcutAction action : {ShortcutAction::menu, ShortcutAction::pastePrevious}) {
            auto& property = action == ShortcutAction::menu ? store.menuError() : store.pasteError();
            subscriptions.push_back(property.subscribe([this, &store, action](const std::optional<std::string>& value) {
                errors[action].push_back(value);
                working.push_back(store.workingActions());
            }));
        }
    }
};

// Each case brings a store into its starting state, begins to observe, makes one call, and checks
// twice: before the answer, when nothing may have moved, and after it, when the whole sequence of
// values must match.
TEST_F(ShortcutSettingsStoreTest, WhileARegistrationWaitsNothingObservablePassesThroughAWrongValue) {
    const KeyCombination controlOptionKCombination{.keyCode = 40, .modifiers = 0x1000 | 0x800};
    const std::string inUse = englishText("HotKeyManagerIntl", "alreadyInUse");
    const std::string unavailable = englishText("ShortcutSettingsStoreIntl", "unavailable", {inUse});
    const std::string unchanged = englishText("ShortcutSettingsStoreIntl", "unchanged", {inUse});
    using Errors = std::vector<std::optional<std::string>>;
    struct Case {
        const char* name;
        // Combinations the desktop refuses while the store starts. `heldAfterwards` replaces them
        // before the observed call, so a shortcut can start well and be refused later.
        std::vector<KeyCombination> heldAtStart;
        std::vector<KeyCombination> heldAfterwards;
        ShortcutAction action;
        /// The new combination; nothing to switch paste off and on again instead.
        std::optional<HotKey> key;
        // The sequence including the value at subscription: `{true, false}` is a failing shortcut
        // that gets repaired, while a single entry means the flag was not assigned again.
        std::vector<bool> unavailable;
        // Unlike the flag, an error is assigned even when its value stays the same. A successful
        // move of a working shortcut therefore gives two empty entries, one from subscribing and
        // one from the outcome.
        Errors errors;  // of the action
        /// The action that works at every step.
        std::optional<ShortcutAction> working;
    };
    const Case cases[] = {
        {"a working shortcut moves to a free combination",
         {},
         {},
         ShortcutAction::menu,
         controlOptionK,
         {false},
         {std::nullopt, std::nullopt},
         ShortcutAction::menu},
        {"a working shortcut is refused a combination in use",
         {},
         {controlOptionKCombination},
         ShortcutAction::menu,
         controlOptionK,
         {false},
         {std::nullopt, unchanged},
         ShortcutAction::menu},
        {"a failing shortcut moves to a free combination",
         {pasteCombination},
         {pasteCombination},
         ShortcutAction::pastePrevious,
         controlOptionK,
         {true, false},
         {unavailable, std::nullopt},
         ShortcutAction::menu},
        {"a failing shortcut is refused again",
         {pasteCombination},
         {pasteCombination},
         ShortcutAction::pastePrevious,
         ShortcutDefaults::pasteHotKey(),
         {true},
         {unavailable, unchanged},
         ShortcutAction::menu},
        {"the paste shortcut is allowed again",
         {},
         {},
         ShortcutAction::pastePrevious,
         std::nullopt,
         {false},
         {std::nullopt, std::nullopt},
         ShortcutAction::menu},
    };
    for (const Case& c : cases) {
        // The settings outlive the stores, and the first case leaves the menu on another key.
        // Without this reset, later cases would start from what the earlier ones stored.
        settings->menuHotKey().set(ShortcutDefaults::menuHotKey());
        settings->pasteHotKey().set(ShortcutDefaults::pasteHotKey());
        desktop->heldElsewhere = c.heldAtStart;
        const auto store = makeStore();
        store->start();
        settle();
        if (!c.key) {
            // Done before observing starts, so that the recorded values cover just the switch back
            // on.
            store->setPasteEnabled(false);
            settle();
        }
        desktop->heldElsewhere = c.heldAfterwards;
        // The set must be the same until the answer arrives: a shortcut being moved still counts
        // as working, and one being enabled does not count yet.
        const std::set<ShortcutAction> workingBefore = store->workingActions();
        const Observed observed(*store);
        if (c.key) {
            store->change(c.action, *c.key);
        } else {
            store->setPasteEnabled(true);
        }
        // Nothing is known while the answer is on its way.
        EXPECT_EQ(observed.unavailable.size(), 1u) << c.name;
        EXPECT_EQ(observed.errors.at(c.action).size(), 1u) << c.name;
        EXPECT_EQ(store->workingActions(), workingBefore) << c.name;
        settle();
        EXPECT_EQ(observed.unavailable, c.unavailable) << c.name;
        EXPECT_EQ(observed.errors.at(c.action), c.errors) << c.name;
        // In the first case the moving shortcut is the menu itself, so this also checks that its
        // old registration is not given up before the new one is granted.
        for (const std::set<ShortcutAction>& working : observed.working)
            EXPECT_TRUE(!c.working || working.contains(*c.working)) << c.name;
        store->stop();
        settle();
    }
}

// The outcome of calls made before the answers came is that of the calls one after the other.
TEST_F(ShortcutSettingsStoreTest, AnswersOvertakenByLaterCallsLeaveTheLaterState) {
    const KeyCombination controlOptionKCombination{.keyCode = 40, .modifiers = 0x1000 | 0x800};
    struct Case {
        const char* name;
        // Called right after `start`, before the queue is pumped. The cases that settle first let
        // the start finish, so that the change is what later calls overtake.
        std::function<void(ShortcutSettingsStore& store)> calls;
        std::set<ShortcutAction> working;
        std::vector<KeyCombination> grabbed;
        HotKey pasteKey;
    };
    // Later calls wait for earlier ones rather than cancel them. Switching paste off during its
    // change still leaves the new key stored, but with no grab, so the menu's combination is the
    // one left.
    const Case cases[] = {
        {"stopped before the registrations were answered",
         [](ShortcutSettingsStore& store) { store.stop(); },
         {},
         {},
         ShortcutDefaults::pasteHotKey()},
        {"paste switched off while starting",
         [](ShortcutSettingsStore& store) { store.setPasteEnabled(false); },
         {ShortcutAction::menu},
         {menuCombination},
         ShortcutDefaults::pasteHotKey()},
        {"paste switched off while its change was on its way",
         [&](ShortcutSettingsStore& store) {
             settle();
             store.change(ShortcutAction::pastePrevious, controlOptionK);
             store.setPasteEnabled(false);
         },
         {ShortcutAction::menu},
         {menuCombination},
         controlOptionK},
        {"a second change while the first was on its way",
         [&](ShortcutSettingsStore& store) {
             settle();
             store.change(ShortcutAction::pastePrevious, controlOptionK);
             // Judged after the first change is complete. It is refused because the menu uses that
             // combination, so the paste shortcut stays on the key from the first change.
             store.change(ShortcutAction::pastePrevious, ShortcutDefaults::menuHotKey());
         },
         {ShortcutAction::menu, ShortcutAction::pastePrevious},
         {menuCombination, controlOptionKCombination},
         controlOptionK},
    };
    for (const Case& c : cases) {
        settings->menuHotKey().set(ShortcutDefaults::menuHotKey());
        settings->pasteHotKey().set(ShortcutDefaults::pasteHotKey());
        const auto store = makeStore();
        const Observed observed(*store);
        store->start();
        c.calls(*store);
        settle();
        EXPECT_FALSE(store->busy()) << c.name;
        // Observing began before `start`, so this also shows that stopping or switching paste off
        // midway does not briefly report a missing shortcut.
        EXPECT_EQ(observed.unavailable, std::vector<bool>{false}) << c.name;
        EXPECT_EQ(store->workingActions(), c.working) << c.name;
        std::vector<KeyCombination> grabbed;
        // The combinations are compared as a list, so their order counts: the menu's grab is
        // expected before the paste shortcut's.
        for (const auto& [handle, grab] : desktop->grabs())
            grabbed.push_back(grab.combination);
        EXPECT_EQ(grabbed, c.grabbed) << c.name;
        EXPECT_EQ(settings->pasteHotKey().value(), c.pasteKey) << c.name;
        store->stop();
        settle();
    }
}

/// A preferences window that hands its key-down events to the recorder's monitor.
struct Window {
    // Empty while no monitor is installed.
    ShortcutRecorder::KeyHandler monitor;
    // Makes `addMonitor` hand back nothing, which is how the recorder learns that it cannot listen
    // for keys.
    bool refuseMonitor = false;
    // Set while the recorder watches the focus; a test calls it to act as the window losing the
    // focus.
    std::function<void()> focusLost;

    // The returned function keeps a pointer to this window, so the window must outlive the
    // recorder. Dropping the subscription empties `monitor`, and keys then reach the window again.
    ShortcutRecorder::AddMonitor addMonitor() {
        return [this](ShortcutRecorder::KeyHandler handler) -> std::optional<Subscription> {
            if (refuseMonitor) return std::nullopt;
            monitor = std::move(handler);
            return Subscription([this] { monitor = nullptr; });
        };
    }
    ShortcutRecorder::FocusLossObserver observeFocusLoss() {
        return [this](std::function<void()> handler) {
            focusLost = std::move(handler);
            return Subscription([this] { focusLost = nullptr; });
        };
    }
    /// Whether the window still gets the key.
    bool type(std::uint16_t keyCode, std::uint64_t flags, std::string characters, bool isRepeat = false) {
        const KeyDownEvent event{.keyCode = keyCode,
                                 .modifierFlags = flags,
                                 .charactersIgnoringModifiers = std::move(characters),
                                 .isRepeat = isRepeat};
        if (!monitor) return true;
        // Works on a copy because handling the key can end the recording, which drops the
        // subscription and empties `monitor` while the handler is still running.
        const ShortcutRecorder::KeyHandler handler = monitor;
        // The handler returns the event to let it through and nothing to swallow it.
        return handler(event).has_value();
    }
};

// Starts with both default shortcuts registered, so a recording can also be fed by pressing one of
// them.
class ShortcutRecorderTest : public ShortcutSettingsStoreTest {
protected:
    void SetUp() override {
        store->start();
        settle();
    }

    // The recorder is built from the store and the window and so comes last. It is also released
    // first, while the window its subscriptions write to still exists.
    std::shared_ptr<ShortcutSettingsStore> store = makeStore();
    Window window;
    std::shared_ptr<ShortcutRecorder> recorder =
        ShortcutRecorder::make(store, window.addMonitor(), window.observeFocusLoss());
};

TEST_F(ShortcutRecorderTest, ARecordedKeyBecomesTheShortcut) {
    EXPECT_TRUE(window.type(40, commandFlag, "k"));  // nothing is recorded yet
    recorder->toggle(ShortcutAction::menu);
    EXPECT_EQ(store->recordingAction().value(), ShortcutAction::menu);
    EXPECT_FALSE(window.type(40, controlFlag | optionFlag | commandFlag, "k", true));  // a repeat is swallowed
    // Swallowing a repeat must not end the recording; otherwise a key held down from before would
    // be recorded.
    EXPECT_TRUE(recorder->isMonitoring());
    EXPECT_FALSE(window.type(40, controlFlag | optionFlag | commandFlag | 0x10000 /* caps lock */, "k"));
    settle();
    EXPECT_EQ(settings->menuHotKey().value(),
              hotKey(40, {Modifier::control, Modifier::option, Modifier::command}, "⌃⌥⌘K"));
    // Recording a key takes the monitor away, so the next key goes to the window again.
    EXPECT_FALSE(recorder->isMonitoring());
    EXPECT_EQ(store->recordingAction().value(), std::nullopt);
    EXPECT_TRUE(desktop->press({.keyCode = 40, .modifiers = 0x1000 | 0x800 | 0x100}));
    EXPECT_EQ(menuPresses, 1);
}

TEST_F(ShortcutRecorderTest, EscapeCancelsAndAModifierIsRequired) {
    recorder->toggle(ShortcutAction::pastePrevious);
    // Plain escape cancels instead of being recorded, so it leaves no error, unlike the shift
    // combination below, which is submitted and refused.
    EXPECT_FALSE(window.type(53, 0, "\x1b"));
    EXPECT_EQ(store->recordingAction().value(), std::nullopt);
    EXPECT_FALSE(recorder->isMonitoring());
    EXPECT_EQ(store->error(ShortcutAction::pastePrevious), std::nullopt);

    recorder->toggle(ShortcutAction::pastePrevious);
    EXPECT_FALSE(window.type(9, shiftFlag, "v"));
    settle();
    EXPECT_EQ(store->error(ShortcutAction::pastePrevious), englishText("HotKeyIntl", "modifierRequired"));
    EXPECT_EQ(settings->pasteHotKey().value(), ShortcutDefaults::pasteHotKey());
    EXPECT_TRUE(desktop->press(pasteCombination));
    EXPECT_EQ(pastePresses, 1);
}

TEST_F(ShortcutRecorderTest, PressingARegisteredShortcutRecordsItsCombination) {
    recorder->toggle(ShortcutAction::pastePrevious);
    // The desktop delivers the menu shortcut to the manager, not to the window.
    ASSERT_TRUE(desktop->press(menuCombination));
    settle();
    // The press was taken as the recorded combination, so the menu callback did not run. It then
    // went through the usual change for the paste action and was refused as the menu's own.
    EXPECT_EQ(menuPresses, 0);
    EXPECT_EQ(store->error(ShortcutAction::pastePrevious), alreadyAssigned("quickSelect"));
    EXPECT_EQ(store->recordingAction().value(), std::nullopt);
    EXPECT_FALSE(recorder->isMonitoring());
    // The capture handler has to go when the recording ends, or the next press would be captured
    // too instead of opening the menu.
    EXPECT_FALSE(manager->captureHandler());
    ASSERT_TRUE(desktop->press(menuCombination));
    EXPECT_EQ(menuPresses, 1);
}

TEST_F(ShortcutRecorderTest, RecordingEndsByTogglingSwitchingOrLosingTheFocus) {
    recorder->toggle(ShortcutAction::menu);
    // Toggling the action being recorded ends the recording, while toggling the other one, as
    // below, moves the recording to it and keeps the monitor in place.
    recorder->toggle(ShortcutAction::menu);
    EXPECT_EQ(store->recordingAction().value(), std::nullopt);
    EXPECT_FALSE(recorder->isMonitoring());

    recorder->toggle(ShortcutAction::menu);
    recorder->toggle(ShortcutAction::pastePrevious);
    EXPECT_EQ(store->recordingAction().value(), ShortcutAction::pastePrevious);
    EXPECT_TRUE(recorder->isMonitoring());

    // Calling an empty `std::function` throws, so the test stops here if the recorder did not
    // register for the focus.
    ASSERT_TRUE(window.focusLost);
    window.focusLost();
    EXPECT_EQ(store->recordingAction().value(), std::nullopt);
    EXPECT_FALSE(recorder->isMonitoring());
    EXPECT_TRUE(window.type(40, commandFlag, "k"));

    // Paste being switched off ends its recording too.
    recorder->toggle(ShortcutAction::pastePrevious);
    // The recording is for the paste action, whose shortcut is no longer wanted. It ends like a
    // cancelled one, leaving the stored key alone.
    store->setPasteEnabled(false);
    settle();
    EXPECT_FALSE(recorder->isMonitoring());
    EXPECT_EQ(settings->pasteHotKey().value(), ShortcutDefaults::pasteHotKey());
}

TEST_F(ShortcutRecorderTest, AMonitorThatCannotBeInstalledIsReported) {
    window.refuseMonitor = true;
    // The recording cannot stay open without a monitor, since no key would reach it; the action
    // gets an error and the recording state is cleared.
    recorder->toggle(ShortcutAction::menu);
    EXPECT_EQ(store->error(ShortcutAction::menu), englishText("ShortcutSettingsStoreIntl", "recordingFailed"));
    EXPECT_EQ(store->recordingAction().value(), std::nullopt);
}

TEST_F(ShortcutRecorderTest, AnEventOutlivingTheRecorderPassesUnchanged) {
    recorder->toggle(ShortcutAction::menu);
    // Copied before the recorder goes, because releasing the recorder empties `window.monitor`.
    // The copy plays an event that was already on its way and must cope with the recorder being
    // gone.
    const ShortcutRecorder::KeyHandler handler = window.monitor;
    recorder.reset();
    const KeyDownEvent event{.keyCode = 40, .modifierFlags = commandFlag, .charactersIgnoringModifiers = "k"};
    EXPECT_EQ(handler(event), event);
}

TEST(ShortcutRecorderLabelTest, DisplayLabelsAndKeyNames) {
    // `characters` may be missing or empty, and both occur below; the label has to cope with
    // either.
    const auto label = [](std::uint16_t keyCode, std::uint64_t flags, std::optional<std::string> characters) {
        return ShortcutRecorder::displayLabel(
            KeyDownEvent{.keyCode = keyCode, .modifierFlags = flags, .charactersIgnoringModifiers = characters});
    };
    EXPECT_EQ(label(9, shiftFlag | commandFlag, "v"), "⇧⌘V");
    // The symbols come out in a fixed order, control, option, shift, command, however the flags
    // are combined.
    EXPECT_EQ(label(40, commandFlag | optionFlag | controlFlag | shiftFlag, "k"), "⌃⌥⇧⌘K");
    // Keys whose character is invisible get a localized name in place of the character.
    EXPECT_EQ(label(36, controlFlag, "\r"), "⌃" + englishText("ShortcutRecorderIntl", "returnKey"));
    EXPECT_EQ(label(48, 0, "\t"), englishText("ShortcutRecorderIntl", "tab"));
    EXPECT_EQ(label(49, 0, " "), englishText("ShortcutRecorderIntl", "space"));
    EXPECT_EQ(label(51, 0, "\x7f"), englishText("ShortcutRecorderIntl", "delete"));
    EXPECT_EQ(label(53, 0, "\x1b"), englishText("ShortcutRecorderIntl", "escape"));
    // Arrow keys are recognized by their key code, so the label is right even when the event
    // carries no characters.
    EXPECT_EQ(label(123, optionFlag, std::nullopt), "⌥←");
    EXPECT_EQ(label(124, 0, ""), "→");
    EXPECT_EQ(label(125, 0, ""), "↓");
    EXPECT_EQ(label(126, 0, ""), "↑");
    // Keys that type nothing are named, whatever characters the event carries.
    EXPECT_EQ(label(122, controlFlag, std::nullopt), "⌃F1");
    EXPECT_EQ(label(96, commandFlag, ""), "⌘F5");
    // The event does carry a character here, but the key code takes precedence.
    EXPECT_EQ(label(111, optionFlag, "\uF70F"), "⌥F12");
    EXPECT_EQ(label(114, controlFlag, std::nullopt), "⌃⎀");
    EXPECT_EQ(label(115, controlFlag, std::nullopt), "⌃↖");
    EXPECT_EQ(label(119, controlFlag, std::nullopt), "⌃↘");
    EXPECT_EQ(label(116, controlFlag, std::nullopt), "⌃⇞");
    EXPECT_EQ(label(121, controlFlag, std::nullopt), "⌃⇟");
    EXPECT_EQ(label(117, controlFlag, std::nullopt), "⌃⌦");
    EXPECT_EQ(label(41, controlFlag, "\u00E9t\u00E9"), "⌃\u00C9");  // the first scalar, upper-cased
    // Upper-casing can lengthen the text: one letter becomes two.
    EXPECT_EQ(label(27, controlFlag, "\u00DF"), "⌃SS");
    // With no usable character the label falls back to a question mark, whether the text is empty,
    // missing or, as with the byte 0xFF, not valid UTF-8.
    EXPECT_EQ(label(7, controlFlag, ""), "⌃?");
    EXPECT_EQ(label(7, controlFlag, std::nullopt), "⌃?");
    EXPECT_EQ(label(7, controlFlag, "\xFF"), "⌃?");  // not text
    // Even with all of the lower 32 bits set, the result holds just the four modifiers a shortcut
    // can have; other bits are dropped.
    EXPECT_EQ(ShortcutRecorder::modifiers(
                  KeyDownEvent{.keyCode = 0, .modifierFlags = 0xFFFFFFFF, .charactersIgnoringModifiers = std::nullopt}),
              (HotKey::Modifiers{Modifier::command, Modifier::option, Modifier::control, Modifier::shift}));
    // Neither of these bits belongs to those four, so an event carrying just them counts as having
    // no modifier.
    EXPECT_EQ(ShortcutRecorder::modifiers(KeyDownEvent{
                  .keyCode = 0, .modifierFlags = 0x10000 | 0x800000, .charactersIgnoringModifiers = std::nullopt}),
              HotKey::Modifiers{});
}

}  // namespace
}  // namespace corvale
