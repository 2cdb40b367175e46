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

constexpr std::uint32_t signature = 0x4352564C;

HotKey hotKey(std::uint16_t keyCode, HotKey::Modifiers modifiers) {
    return HotKey{.keyCode = keyCode, .modifiers = std::move(modifiers), .displayString = ""};
}

const HotKey& menuKey() { return ShortcutDefaults::menuHotKey(); }
const HotKey& pasteKey() { return ShortcutDefaults::pasteHotKey(); }
const KeyCombination menuCombination{.keyCode = 9, .modifiers = 0x100 | 0x200};
const KeyCombination pasteCombination{.keyCode = 9, .modifiers = 0x100 | 0x1000};

struct Fixture {
    std::shared_ptr<ScriptedGlobalShortcuts> shortcuts = std::make_shared<ScriptedGlobalShortcuts>();
    std::shared_ptr<HotKeyManager> manager;
    int menuPresses = 0;
    int pastePresses = 0;

    explicit Fixture(std::uint32_t firstEventId = 1) : manager(HotKeyManager::make(shortcuts, firstEventId)) {}

    HotKeyManager::Trigger countMenu() {
        return [this] { ++menuPresses; };
    }
    HotKeyManager::Trigger countPaste() {
        return [this] { ++pastePresses; };
    }
};

TEST(HotKeyManagerTest, EncodingsOfTheRegistration) {
    EXPECT_EQ(HotKeyManager::fourCharCode("CRVL"), signature);
    EXPECT_EQ(HotKeyManager::fourCharCode("CRVLX"), signature);
    EXPECT_EQ(HotKeyManager::fourCharCode("AB"), 0x4142u);
    // Each scalar gives its low 8 bits.
    EXPECT_EQ(HotKeyManager::fourCharCode("\u0141A"), 0x4141u);
    EXPECT_EQ(HotKeyManager::carbonModifiers({}), 0u);
    EXPECT_EQ(HotKeyManager::carbonModifiers({Modifier::command, Modifier::shift}), 0x300u);
    EXPECT_EQ(HotKeyManager::carbonModifiers({Modifier::command, Modifier::option, Modifier::control, Modifier::shift}),
              0x1B00u);
}

TEST(HotKeyManagerTest, RegisteredShortcutsFireTheirTriggers) {
    Fixture f;
    ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
    ASSERT_TRUE(f.manager->registerHotKey(2, pasteKey(), f.countPaste()));
    ASSERT_EQ(f.shortcuts->grabs().size(), 2u);
    EXPECT_EQ(f.shortcuts->installCount, 1);
    EXPECT_EQ(f.shortcuts->grabs().begin()->second.event, (ShortcutEventId{signature, 1}));
    EXPECT_TRUE(f.shortcuts->press(menuCombination));
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    EXPECT_EQ(f.menuPresses, 1);
    EXPECT_EQ(f.pastePresses, 2);
}

TEST(HotKeyManagerTest, OneCombinationBelongsToOneId) {
    Fixture f;
    ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
    const auto conflict = f.manager->registerHotKey(2, menuKey(), f.countPaste());
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error(), HotKeyError::conflict());
    EXPECT_EQ(conflict.error().description(), englishText("HotKeyManagerIntl", "conflict"));
    // The same combination again under its own id is no new grab.
    ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
    EXPECT_EQ(f.shortcuts->grabCalls.size(), 1u);
}

TEST(HotKeyManagerTest, ANewDisplayTextOrTriggerKeepsTheGrabAndItsEventId) {
    Fixture f;
    ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
    const auto grabsBefore = f.shortcuts->grabs();
    HotKey renamed = menuKey();
    renamed.displayString = "⇧⌘V";
    ASSERT_TRUE(f.manager->registerHotKey(1, renamed, f.countPaste()));
    EXPECT_EQ(f.shortcuts->grabCalls.size(), 1u);
    EXPECT_TRUE(f.shortcuts->releaseCalls.empty());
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
    ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
    ASSERT_TRUE(f.manager->registerHotKey(1, pasteKey(), f.countMenu()));
    ASSERT_EQ(f.shortcuts->grabs().size(), 1u);
    EXPECT_EQ(f.shortcuts->grabs().begin()->second.combination, pasteCombination);
    EXPECT_EQ(f.shortcuts->grabs().begin()->second.event, (ShortcutEventId{signature, 2}));
    EXPECT_FALSE(f.shortcuts->press(menuCombination));
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    EXPECT_EQ(f.menuPresses, 1);
}

TEST(HotKeyManagerTest, InvalidAndReservedCombinationsAreRefusedBeforeAnyGrab) {
    Fixture f;
    f.shortcuts->reserved = {{.keyCode = 48, .modifiers = 0x800}, {.keyCode = 2, .modifiers = 0x100}};
    const auto invalid = f.manager->registerHotKey(1, hotKey(9, {Modifier::shift}), {});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind, HotKeyError::Kind::invalid);
    EXPECT_EQ(invalid.error().description(), englishText("HotKeyIntl", "modifierRequired"));
    const auto reserved = f.manager->registerHotKey(1, hotKey(48, {Modifier::option}), {});
    ASSERT_FALSE(reserved);
    EXPECT_EQ(reserved.error(), HotKeyError::systemConflict());
    EXPECT_EQ(reserved.error().description(), englishText("HotKeyManagerIntl", "systemConflict"));
    // A combination that the desktop does not keep (here with a modifier more) is fine.
    EXPECT_TRUE(f.manager->registerHotKey(1, hotKey(48, {Modifier::option, Modifier::control}), {}));
    EXPECT_EQ(f.shortcuts->grabCalls.size(), 1u);
}

TEST(HotKeyManagerTest, TheDesktopsOwnShortcutsAreRefusedAndTheDefaultsAreNotAmongThem) {
    ManualMainQueue mainQueue;
    // The check comes before anything touches the display.
    const auto manager = HotKeyManager::make(openGlobalShortcuts(mainQueue));
    const HotKey reserved[] = {
        hotKey(48, {Modifier::option}),                      // Alt+Tab
        hotKey(48, {Modifier::option, Modifier::shift}),     // Alt+Shift+Tab
        hotKey(122, {Modifier::control, Modifier::option}),  // Control+Alt+F1
        hotKey(37, {Modifier::command}),                     // Super+L
        hotKey(51, {Modifier::control, Modifier::option}),   // Control+Alt+Backspace
    };
    for (const HotKey& key : reserved) {
        const auto registered = manager->registerHotKey(1, key, {});
        ASSERT_FALSE(registered) << key.keyCode;
        EXPECT_EQ(registered.error(), HotKeyError::systemConflict()) << key.keyCode;
    }
    const std::vector<KeyCombination> desktop = openGlobalShortcuts(mainQueue)->reservedCombinations();
    for (const HotKey* key : {&menuKey(), &pasteKey()}) {
        const KeyCombination combination{key->keyCode, HotKeyManager::carbonModifiers(key->modifiers)};
        EXPECT_EQ(std::ranges::find(desktop, combination), desktop.end()) << key->displayString;
    }
}

TEST(HotKeyManagerTest, FailuresOfTheFacilityAreTypedAndChangeNothing) {
    {
        Fixture f;
        f.shortcuts->installStatus = GlobalShortcutStatus::displayUnavailable;
        const auto registered = f.manager->registerHotKey(1, menuKey(), {});
        ASSERT_FALSE(registered);
        EXPECT_EQ(registered.error(), HotKeyError::eventHandler(GlobalShortcutStatus::displayUnavailable));
        EXPECT_EQ(registered.error().description(),
                  englishText("HotKeyManagerIntl", "handlerFailed", {std::int64_t{-1}}));
        EXPECT_TRUE(f.shortcuts->grabCalls.empty());
    }
    {
        Fixture f;
        ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
        f.shortcuts->heldElsewhere = {pasteCombination};
        const auto busy = f.manager->registerHotKey(1, pasteKey(), {});
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error(), HotKeyError::registration(GlobalShortcutStatus::heldByAnotherClient));
        EXPECT_EQ(busy.error().description(), englishText("HotKeyManagerIntl", "alreadyInUse"));
        // The earlier registration of the id stays.
        EXPECT_TRUE(f.shortcuts->press(menuCombination));
        EXPECT_EQ(f.menuPresses, 1);

        f.shortcuts->grabAnswer = ShortcutGrabAnswer::failed(GlobalShortcutStatus::noSuchKey);
        const auto failed = f.manager->registerHotKey(2, pasteKey(), {});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().description(), englishText("HotKeyManagerIntl", "registrationFailed",
                                                            {std::int64_t{GlobalShortcutStatus::noSuchKey}}));
        // Success without a handle counts as a failure of its own.
        f.shortcuts->grabAnswer = ShortcutGrabAnswer{GlobalShortcutStatus::success, std::nullopt};
        EXPECT_EQ(f.manager->registerHotKey(2, pasteKey(), {}).error(),
                  HotKeyError::registration(GlobalShortcutStatus::missingHandle));
    }
}

TEST(HotKeyManagerTest, AReplacedGrabThatCannotBeReleasedKeepsTheOldRegistration) {
    Fixture f;
    ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
    f.shortcuts->releaseStatus = 7;
    const auto replaced = f.manager->registerHotKey(1, pasteKey(), {});
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), HotKeyError::unregistration(7));
    EXPECT_EQ(replaced.error().description(), englishText("HotKeyManagerIntl", "replacementFailed", {std::int64_t{7}}));
    // The new grab could not be released either: its handle waits for the next full release.
    EXPECT_EQ(f.manager->orphanedHandleCount(), 1u);
    EXPECT_TRUE(f.shortcuts->press(menuCombination));
    EXPECT_EQ(f.menuPresses, 1);

    f.shortcuts->releaseStatus = GlobalShortcutStatus::success;
    f.manager->unregisterAll();
    EXPECT_EQ(f.manager->orphanedHandleCount(), 0u);
    EXPECT_TRUE(f.shortcuts->grabs().empty());
    EXPECT_FALSE(f.shortcuts->hasPressHandler());
    EXPECT_EQ(f.shortcuts->removeCount, 1);
}

TEST(HotKeyManagerTest, UnregisteringReleasesAndKeepsWhatFailed) {
    Fixture f;
    ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
    ASSERT_TRUE(f.manager->registerHotKey(2, pasteKey(), f.countPaste()));
    f.manager->unregister(1);
    f.manager->unregister(3);  // nothing under that id
    EXPECT_FALSE(f.shortcuts->press(menuCombination));
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    f.shortcuts->releaseStatus = 7;
    f.manager->unregister(2);
    EXPECT_EQ(f.manager->orphanedHandleCount(), 1u);
    // Gone from the manager, though the facility still holds it: its presses do nothing.
    EXPECT_TRUE(f.shortcuts->press(pasteCombination));
    EXPECT_EQ(f.pastePresses, 1);
    // The combination is free for another id.
    f.shortcuts->releaseStatus = GlobalShortcutStatus::success;
    EXPECT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
}

TEST(HotKeyManagerTest, WhileCapturingPressesGoToTheHandlerOnly) {
    Fixture f;
    ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
    std::vector<HotKey> captured;
    f.manager->setCaptureHandler([&](const HotKey& pressed) { captured.push_back(pressed); });
    ASSERT_TRUE(f.shortcuts->press(menuCombination));
    EXPECT_EQ(captured, std::vector<HotKey>{menuKey()});
    EXPECT_EQ(f.menuPresses, 0);
    f.manager->unregisterAll();
    EXPECT_FALSE(f.manager->captureHandler());
}

TEST(HotKeyManagerTest, EventIdsSkipZeroWhenTheyWrap) {
    Fixture f(4294967295u);
    ASSERT_TRUE(f.manager->registerHotKey(1, menuKey(), f.countMenu()));
    ASSERT_TRUE(f.manager->registerHotKey(2, pasteKey(), f.countPaste()));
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
    auto shortcuts = std::make_shared<ScriptedGlobalShortcuts>();
    {
        const auto manager = HotKeyManager::make(shortcuts);
        ASSERT_TRUE(manager->registerHotKey(1, menuKey(), [] {}));
    }
    EXPECT_TRUE(shortcuts->grabs().empty());
    EXPECT_FALSE(shortcuts->hasPressHandler());
}

}  // namespace
}  // namespace corvale
