/*
 * Checks the hot key manager's bookkeeping without a display: registrations go to a scripted
 * shortcut facility, whose answers arrive only as a hand-pumped main queue runs. A test makes a
 * call, runs the queue until idle, then compares the completion's answer with the grabs the
 * facility now holds and with what simulated presses trigger. Scripted statuses make installing,
 * grabbing or releasing fail, which shows what the manager keeps or rolls back. The last tests
 * leave the queue unpumped between calls, to check ordering and destruction while answers are
 * still due. One test uses the desktop's own facility instead, to check its reserved combinations.
 */
#include "CorvaleCore/shortcuts/HotKeyManager.h"

#include "CorvaleCore/platform/GlobalShortcutsFactory.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/ScriptedGlobalShortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvale {
namespace {

using Modifier = HotKey::Modifier;
using testing::englishText;

using testing::ScriptedGlobalShortcuts;

// The character codes of C, R, V and L, one byte each with the first in the highest byte: 0x43,
// 0x52, 0x56, 0x4C. The manager's grabs are expected to carry it in their event ids.
constexpr std::uint32_t signature = 0x4352564C;

HotKey hotKey(std::uint16_t keyCode, HotKey::Modifiers modifiers) {
    return HotKey{.keyCode = keyCode, .modifiers = std::move(modifiers), .displayString = ""};
}

const HotKey& menuKey() { return ShortcutDefaults::menuHotKey(); }
const HotKey& pasteKey() { return ShortcutDefaults::pasteHotKey(); }
// The modifier bits are written out instead of computed with carbonModifiers, so a wrong encoding
// in the manager shows up as a press that finds no grab. 0x100 is command and 0x200 is shift,
// 0x300 together. Both constants must follow the defaults in ShortcutDefaults if those change.
const KeyCombination menuCombination{.keyCode = 9, .modifiers = 0x100 | 0x200};
// Command is 0x100 and control is 0x1000, on the same key code as the menu shortcut, so only the
// modifiers tell the two apart.
const KeyCombination pasteCombination{.keyCode = 9, .modifiers = 0x100 | 0x1000};

/// Every answer registrations got, in order: the error, or nothing for a success.
using Answer = std::optional<HotKeyError>;
using Answers = std::vector<Answer>;

// The completion keeps a reference to `answers`, so the vector must outlive every registration
// still waiting for its answer. A success is recorded as an empty optional, which keeps one entry
// per answer and the order of arrival.
HotKeyRegistering::Completion recordInto(Answers& answers) {
    return [&answers](const HotKeyResult<void>& result) {
        answers.push_back(result ? std::nullopt : std::optional(result.error()));
    };
}

// Member order matters: the facility is built on the queue and the manager on both, and
// destruction runs in reverse, so the manager goes while the other two still exist. The counting
// triggers capture `this`, so a fixture has to stay where it was built.
struct Fixture {
    ManualMainQueue queue;
    std::shared_ptr<ScriptedGlobalShortcuts> shortcuts = std::make_shared<ScriptedGlobalShortcuts>(queue);
    std::shared_ptr<HotKeyManager> manager;
    int menuPresses = 0;
    int pastePresses = 0;

    // The first event id can be chosen so that a test can start next to the end of the 32-bit
    // range.
    explicit Fixture(std::uint32_t firstEventId = 1) : manager(HotKeyManager::make(queue, shortcuts, firstEventId)) {}

    /// Registers and waits for the facility's answers; the answer must come exactly once.
    HotKeyResult<void> registerHotKey(std::uint32_t id, const HotKey& hotKey, HotKeyManager::Trigger trigger) {
        // A local vector is enough, because the queue is run until idle before this function
        // returns.
        Answers answers;
        manager->registerHotKey(id, hotKey, std::move(trigger), recordInto(answers));
        // HotKeyRegistering promises that a completion is not called from inside the call, even
        // for refusals that need no answer from the facility. This has to be checked before the
        // queue runs.
        if (!answers.empty()) ADD_FAILURE() << "answered from inside the call";
        queue.runUntilIdle();
        // No answer and a repeated answer are both failures. Returning an error as well makes a
        // caller's ASSERT_TRUE stop the test, and keeps front() from being called on an empty
        // vector.
        if (answers.size() != 1) {
            ADD_FAILURE() << answers.size() << " answers";
            return tl::unexpected(HotKeyError::eventHandler(0));
        }
        if (answers.front()) return tl::unexpected(*answers.front());
        return {};
    }
    // Unregistering has no completion, so running the queue until idle is what guarantees that the
    // release has been carried out before the test looks at the grabs.
    void unregister(std::uint32_t id) {
        manager->unregister(id);
        queue.runUntilIdle();
    }
    void unregisterAll() {
        manager->unregisterAll();
        queue.runUntilIdle();
    }

    HotKeyManager::Trigger countMenu() {
        return [this] { ++menuPresses; };
    }
    HotKeyManager::Trigger countPaste() {
        return [this] { ++pastePresses; };
    }
};

TEST(HotKeyManagerTest, EncodingsOfTheRegistration) {
    EXPECT_EQ(HotKeyManager::fourCharCode("CRVL"), signature);
    // Characters after the fourth are ignored.
    EXPECT_EQ(HotKeyManager::fourCharCode("CRVLX"), signature);
    // A shorter text is not padded on the right: the result is 0x4142, not 0x41420000.
    EXPECT_EQ(HotKeyManager::fourCharCode("AB"), 0x4142u);
    // Each scalar gives its low 8 bits.
    EXPECT_EQ(HotKeyManager::fourCharCode("\u0141A"), 0x4141u);
    EXPECT_EQ(HotKeyManager::carbonModifiers({}), 0u);
    EXPECT_EQ(HotKeyManager::carbonModifiers({Modifier::command, Modifier::shift}), 0x300u);
    // The bits add up as 0x100 + 0x800 + 0x1000 + 0x200 = 0x1B00.
    EXPECT_EQ(HotKeyManager::carbonModifiers({Modifier::command, Modifier::option, Modifier::control, Modifier::shift}),
              0x1B00u);
}

TEST(HotKeyManagerTest, RegisteredShortcutsFireTheirTriggers) {
    Fixture f;
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
    ASSERT_TRUE(f.registerHotKey(2, pasteKey(), f.countPaste()));
    ASSERT_EQ(f.shortcuts->grabs().size(), 2u);
    // The press handler is installed with the first registration and shared by the second.
    EXPECT_EQ(f.shortcuts->installCount, 1);
    // Event ids come from the manager's own counter, which starts at 1 here, and not from the
    // caller's id, though the two happen to agree in this test.
    EXPECT_EQ(f.shortcuts->grabs().begin()->second.event, (ShortcutEventId{signature, 1}));
    EXPECT_TRUE(f.shortcuts->press(menuCombination));
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    EXPECT_EQ(f.menuPresses, 1);
    EXPECT_EQ(f.pastePresses, 2);
}

TEST(HotKeyManagerTest, OneCombinationBelongsToOneId) {
    Fixture f;
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
    const auto conflict = f.registerHotKey(2, menuKey(), f.countPaste());
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error(), HotKeyError::conflict());
    EXPECT_EQ(conflict.error().description(), englishText("HotKeyManagerIntl", "conflict"));
    // The same combination again under its own id is no new grab.
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
    // Three calls made one grab: the conflict was refused without asking the facility, and the
    // repeat under id 1 succeeded on the grab already there.
    EXPECT_EQ(f.shortcuts->grabCalls.size(), 1u);
}

TEST(HotKeyManagerTest, ANewDisplayTextOrTriggerKeepsTheGrabAndItsEventId) {
    Fixture f;
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
    // `auto` makes a copy, so the handle compared below is the one from before the second
    // registration.
    const auto grabsBefore = f.shortcuts->grabs();
    HotKey renamed = menuKey();
    renamed.displayString = "⇧⌘V";
    ASSERT_TRUE(f.registerHotKey(1, renamed, f.countPaste()));
    EXPECT_EQ(f.shortcuts->grabCalls.size(), 1u);
    EXPECT_TRUE(f.shortcuts->releaseCalls.empty());
    // Only the first registration used up an event id. A second grab would have moved the counter
    // on to 3.
    EXPECT_EQ(f.manager->nextEventId(), 2u);
    ASSERT_EQ(f.shortcuts->grabs().size(), 1u);
    EXPECT_EQ(f.shortcuts->grabs().begin()->first, grabsBefore.begin()->first);
    // The new trigger runs, and capture reports the new display text.
    ASSERT_TRUE(f.shortcuts->press(menuCombination));
    EXPECT_EQ(f.menuPresses, 0);
    EXPECT_EQ(f.pastePresses, 1);
    std::optional<HotKey> captured;
    f.manager->setCaptureHandler([&](const HotKey& pressed) { captured = pressed; });
    ASSERT_TRUE(f.shortcuts->press(menuCombination));
    EXPECT_EQ(captured, renamed);
}

TEST(HotKeyManagerTest, ReplacingACombinationGrabsTheNewOneAndReleasesTheOld) {
    Fixture f;
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
    ASSERT_TRUE(f.registerHotKey(1, pasteKey(), f.countMenu()));
    ASSERT_EQ(f.shortcuts->grabs().size(), 1u);
    EXPECT_EQ(f.shortcuts->grabs().begin()->second.combination, pasteCombination);
    // The replacement gets a fresh event id, 2, although the caller's id is still 1, so the old
    // grab and the new one can be told apart while both exist.
    EXPECT_EQ(f.shortcuts->grabs().begin()->second.event, (ShortcutEventId{signature, 2}));
    EXPECT_FALSE(f.shortcuts->press(menuCombination));
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    EXPECT_EQ(f.menuPresses, 1);
}

TEST(HotKeyManagerTest, InvalidAndReservedCombinationsAreRefusedBeforeAnyGrab) {
    Fixture f;
    // Modifiers are encoded as the facility sees them: 0x800 is option, so the first entry matches
    // key 48 with option alone.
    f.shortcuts->reserved = {{.keyCode = 48, .modifiers = 0x800}, {.keyCode = 2, .modifiers = 0x100}};
    // Shift alone does not make a valid shortcut, so the error is about the key itself and not
    // about who holds it.
    const auto invalid = f.registerHotKey(1, hotKey(9, {Modifier::shift}), {});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind, HotKeyError::Kind::invalid);
    EXPECT_EQ(invalid.error().description(), englishText("HotKeyIntl", "modifierRequired"));
    const auto reserved = f.registerHotKey(1, hotKey(48, {Modifier::option}), {});
    ASSERT_FALSE(reserved);
    EXPECT_EQ(reserved.error(), HotKeyError::systemConflict());
    EXPECT_EQ(reserved.error().description(), englishText("HotKeyManagerIntl", "systemConflict"));
    // A combination that the desktop does not keep (here with a modifier more) is fine.
    EXPECT_TRUE(f.registerHotKey(1, hotKey(48, {Modifier::option, Modifier::control}), {}));
    // Only the accepted combination reached the facility. Its modifiers are 0x800 | 0x1000 =
    // 0x1800, which differs from the reserved 0x800, so a reserved entry blocks just its exact
    // modifiers.
    EXPECT_EQ(f.shortcuts->grabCalls.size(), 1u);
}

TEST(HotKeyManagerTest, TheDesktopsOwnShortcutsAreRefusedAndTheDefaultsAreNotAmongThem) {
    ManualMainQueue mainQueue;
    // The check comes before anything touches the display.
    const auto manager = HotKeyManager::make(mainQueue, mainQueue.taskRunners());
    const HotKey reserved[] = {
        hotKey(48, {Modifier::option}),                      // Alt+Tab
        hotKey(48, {Modifier::option, Modifier::shift}),     // Alt+Shift+Tab
        hotKey(122, {Modifier::control, Modifier::option}),  // Control+Alt+F1
        hotKey(37, {Modifier::command}),                     // Super+L
        hotKey(51, {Modifier::control, Modifier::option}),   // Control+Alt+Backspace
    };
    Answers answers;
    // All the calls use id 1 and are queued without waiting. Since each is refused, none leaves a
    // registration behind that could affect the next.
    for (const HotKey& key : reserved)
        manager->registerHotKey(1, key, {}, recordInto(answers));
    mainQueue.runUntilIdle();
    EXPECT_EQ(answers, Answers(std::size(reserved), HotKeyError::systemConflict()));
    const std::vector<KeyCombination> desktop = openGlobalShortcuts(mainQueue)->reservedCombinations();
    for (const HotKey* key : {&menuKey(), &pasteKey()}) {
        // The reserved list holds encoded combinations, so the default's modifiers are encoded the
        // same way before the search.
        const KeyCombination combination{key->keyCode, HotKeyManager::carbonModifiers(key->modifiers)};
        EXPECT_EQ(std::ranges::find(desktop, combination), desktop.end()) << key->displayString;
    }
}

TEST(HotKeyManagerTest, FailuresOfTheFacilityAreTypedAndChangeNothing) {
    {
        Fixture f;
        // When the press handler cannot be installed, registration stops there: the error is an
        // eventHandler one, and no grab is tried.
        f.shortcuts->installStatus = GlobalShortcutStatus::displayUnavailable;
        const auto registered = f.registerHotKey(1, menuKey(), {});
        ASSERT_FALSE(registered);
        EXPECT_EQ(registered.error(), HotKeyError::eventHandler(GlobalShortcutStatus::displayUnavailable));
        EXPECT_EQ(registered.error().description(),
                  englishText("HotKeyManagerIntl", "handlerFailed", {std::int64_t{-1}}));
        EXPECT_TRUE(f.shortcuts->grabCalls.empty());
    }
    {
        Fixture f;
        ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
        f.shortcuts->heldElsewhere = {pasteCombination};
        // The replacement fails at the grab, before the old combination is let go, which is why
        // the menu shortcut still fires below.
        const auto busy = f.registerHotKey(1, pasteKey(), {});
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error(), HotKeyError::registration(GlobalShortcutStatus::heldByAnotherClient));
        EXPECT_EQ(busy.error().description(), englishText("HotKeyManagerIntl", "alreadyInUse"));
        // The earlier registration of the id stays.
        EXPECT_TRUE(f.shortcuts->press(menuCombination));
        EXPECT_EQ(f.menuPresses, 1);

        f.shortcuts->grabAnswer = ShortcutGrabAnswer::failed(GlobalShortcutStatus::noSuchKey);
        // Other statuses than heldByAnotherClient get the general text with the status number in
        // it. Id 2 is used so that id 1's registration plays no part.
        const auto failed = f.registerHotKey(2, pasteKey(), {});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().description(), englishText("HotKeyManagerIntl", "registrationFailed",
                                                            {std::int64_t{GlobalShortcutStatus::noSuchKey}}));
        // Success without a handle counts as a failure of its own.
        f.shortcuts->grabAnswer = ShortcutGrabAnswer{GlobalShortcutStatus::success, std::nullopt};
        EXPECT_EQ(f.registerHotKey(2, pasteKey(), {}).error(),
                  HotKeyError::registration(GlobalShortcutStatus::missingHandle));
    }
}

TEST(HotKeyManagerTest, AReplacedGrabThatCannotBeReleasedKeepsTheOldRegistration) {
    Fixture f;
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
    // This makes every release fail from here on. The 7 must come back unchanged in the error and
    // in its text.
    f.shortcuts->releaseStatus = 7;
    // The paste combination is grabbed first, then releasing the menu grab fails with 7. The
    // manager backs out by releasing the paste grab, which fails too, so id 1 keeps its menu
    // shortcut and the paste handle is left over.
    const auto replaced = f.registerHotKey(1, pasteKey(), {});
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), HotKeyError::unregistration(7));
    EXPECT_EQ(replaced.error().description(), englishText("HotKeyManagerIntl", "replacementFailed", {std::int64_t{7}}));
    // The new grab could not be released either: its handle waits for the next full release.
    EXPECT_EQ(f.manager->orphanedHandleCount(), 1u);
    EXPECT_TRUE(f.shortcuts->press(menuCombination));
    EXPECT_EQ(f.menuPresses, 1);

    f.shortcuts->releaseStatus = GlobalShortcutStatus::success;
    // The full release also retries leftover handles, so it clears both the menu grab and the
    // orphaned paste grab, and then takes the press handler away.
    f.unregisterAll();
    EXPECT_EQ(f.manager->orphanedHandleCount(), 0u);
    EXPECT_TRUE(f.shortcuts->grabs().empty());
    EXPECT_FALSE(f.shortcuts->hasPressHandler());
    EXPECT_EQ(f.shortcuts->removeCount, 1);
}

TEST(HotKeyManagerTest, UnregisteringReleasesAndKeepsWhatFailed) {
    Fixture f;
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
    ASSERT_TRUE(f.registerHotKey(2, pasteKey(), f.countPaste()));
    f.unregister(1);
    f.unregister(3);  // nothing under that id
    EXPECT_FALSE(f.shortcuts->press(menuCombination));
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    f.shortcuts->releaseStatus = 7;
    // Unregistering cannot report an error, so a failed release still drops the registration and
    // its trigger, and the handle is kept as an orphan.
    f.unregister(2);
    EXPECT_EQ(f.manager->orphanedHandleCount(), 1u);
    // Gone from the manager, though the facility still holds it: its presses do nothing.
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    EXPECT_EQ(f.pastePresses, 1);
    // The combination is free for another id.
    f.shortcuts->releaseStatus = GlobalShortcutStatus::success;
    EXPECT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
}

TEST(HotKeyManagerTest, WhileCapturingPressesGoToTheHandlerOnly) {
    Fixture f;
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
    std::vector<HotKey> captured;
    f.manager->setCaptureHandler([&](const HotKey& pressed) { captured.push_back(pressed); });
    ASSERT_TRUE(f.shortcuts->press(menuCombination));
    EXPECT_EQ(captured, std::vector<HotKey>{menuKey()});
    EXPECT_EQ(f.menuPresses, 0);
    // Removing everything also clears the capture handler, which would otherwise go on swallowing
    // presses of shortcuts registered later.
    f.unregisterAll();
    EXPECT_FALSE(f.manager->captureHandler());
}

TEST(HotKeyManagerTest, EventIdsSkipZeroWhenTheyWrap) {
    // 4294967295 is the largest 32-bit value, so the first grab takes it and the counter wraps.
    // Zero is skipped, the second grab takes 1, and the next id is 2.
    Fixture f(4294967295u);
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), f.countMenu()));
    ASSERT_TRUE(f.registerHotKey(2, pasteKey(), f.countPaste()));
    EXPECT_EQ(f.manager->nextEventId(), 2u);
    std::vector<std::uint32_t> ids;
    for (const auto& [handle, grab] : f.shortcuts->grabs())
        ids.push_back(grab.event.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{4294967295u, 1u}));
    EXPECT_TRUE(f.shortcuts->press(menuCombination));
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    EXPECT_EQ(f.menuPresses, 1);
    EXPECT_EQ(f.pastePresses, 1);
}

TEST(HotKeyManagerTest, DestroyingTheManagerReleasesEverything) {
    Fixture f;
    ASSERT_TRUE(f.registerHotKey(1, menuKey(), [] {}));
    // The queue is not run after this, so the grabs and the press handler must be gone by the time
    // the destructor returns. The fixture's pointer has to be the last owner for that to happen.
    f.manager.reset();
    EXPECT_TRUE(f.shortcuts->grabs().empty());
    EXPECT_FALSE(f.shortcuts->hasPressHandler());
}

// Each call takes effect once the ones before it have, whenever the answers come, so every rule
// applies to the registrations the earlier calls left.
TEST(HotKeyManagerTest, CallsMadeBeforeTheAnswersTakeEffectInTheirOrder) {
    // Each row makes its calls back to back with the queue standing still. `expected` lists the
    // answers in call order, and `grabbed` lists what the facility holds at the end, in the order
    // of its grabs.
    struct Case {
        const char* name;
        std::function<void(HotKeyManager& manager, Answers& answers)> calls;
        Answers expected;
        std::vector<KeyCombination> grabbed;
    };
    const Answer ok;
    const Answer conflict = HotKeyError::conflict();
    const Case cases[] = {
        {"a second id for the same combination conflicts",
         [](HotKeyManager& m, Answers& a) {
             m.registerHotKey(1, menuKey(), {}, recordInto(a));
             // This conflicts although the first grab has not been answered yet when the call is
             // made, because the rule is applied only when the call's turn comes.
             m.registerHotKey(2, menuKey(), {}, recordInto(a));
         },
         {ok, conflict},
         {menuCombination}},
        {"a combination another id moved away from is free",
         [](HotKeyManager& m, Answers& a) {
             m.registerHotKey(1, menuKey(), {}, recordInto(a));
             m.registerHotKey(1, pasteKey(), {}, recordInto(a));
             // By its turn id 1 has moved to the paste combination and released the menu one. The
             // paste grab is the older of the two left, so it comes first in the expected list.
             m.registerHotKey(2, menuKey(), {}, recordInto(a));
         },
         {ok, ok, ok},
         {pasteCombination, menuCombination}},
        {"an unregistration undoes the grab it followed",
         [](HotKeyManager& m, Answers& a) {
             m.registerHotKey(1, menuKey(), {}, recordInto(a));
             // The registration still answers with success, since it did take effect before this
             // call removed it.
             m.unregister(1);
         },
         {ok},
         {}},
        {"removing everything undoes the grabs it followed",
         [](HotKeyManager& m, Answers& a) {
             m.registerHotKey(1, menuKey(), {}, recordInto(a));
             m.registerHotKey(2, pasteKey(), {}, recordInto(a));
             m.unregisterAll();
         },
         {ok, ok},
         {}},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each row keeps grabs and event ids from carrying over.
        Fixture f;
        Answers answers;
        c.calls(*f.manager, answers);
        EXPECT_TRUE(answers.empty()) << c.name;
        f.queue.runUntilIdle();
        EXPECT_EQ(answers, c.expected) << c.name;
        std::vector<KeyCombination> grabbed;
        for (const auto& [handle, grab] : f.shortcuts->grabs())
            grabbed.push_back(grab.combination);
        EXPECT_EQ(grabbed, c.grabbed) << c.name;
        EXPECT_FALSE(f.manager->busy()) << c.name;
        EXPECT_EQ(f.manager->orphanedHandleCount(), 0u) << c.name;
    }
}

TEST(HotKeyManagerTest, AGrabAnsweredAfterTheManagerIsGoneIsReleasedAndAnswersNobody) {
    Fixture f;
    Answers answers;
    f.manager->registerHotKey(1, menuKey(), f.countMenu(), recordInto(answers));
    f.queue.runUntilIdle();  // the first registration is in place
    f.manager->registerHotKey(2, pasteKey(), f.countPaste(), recordInto(answers));
    // The facility still owes the answer to the second grab. Without that pending answer the rest
    // of the test would only repeat plain destruction, so this is an assertion.
    ASSERT_EQ(f.shortcuts->owedCount(), 1u);
    f.manager.reset();
    // The late answer arrives now, with the manager gone. The grab it reports must be released, or
    // the combination would stay held with nobody to handle it.
    f.queue.runUntilIdle();
    // The one entry is the success of the first registration. The second completion is dropped
    // without being called.
    EXPECT_EQ(answers, Answers{Answer()});
    EXPECT_TRUE(f.shortcuts->grabs().empty());
    EXPECT_FALSE(f.shortcuts->hasPressHandler());
    EXPECT_EQ(f.shortcuts->owedCount(), 0u);
    EXPECT_FALSE(f.shortcuts->press(pasteCombination));
}

}  // namespace
}  // namespace corvale
