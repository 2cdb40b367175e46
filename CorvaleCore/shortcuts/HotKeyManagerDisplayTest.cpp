#include "CorvaleCore/shortcuts/HotKeyManager.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/KeyGrabbingClient.h"
#include "tests/support/LocalizedTexts.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <optional>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using testing::englishText;
using testing::runToEnd;

constexpr auto patience = 20s;  // a generous limit for key events to travel through the server

const HotKey& menuKey() { return ShortcutDefaults::menuHotKey(); }    // Super+Shift on the V key
const HotKey& pasteKey() { return ShortcutDefaults::pasteHotKey(); }  // Control+Super on the V key

/// Types keys on the display as a user would, through the XTest extension.
void xdotool(std::vector<std::string> arguments) {
    const auto outcome = runToEnd("/usr/bin/xdotool", arguments);
    ASSERT_EQ(outcome.exitStatus, 0) << arguments.back() << ": " << outcome;
}

void setLayout(std::vector<std::string> arguments) {
    const auto outcome = runToEnd("/usr/bin/setxkbmap", arguments);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome;
}

constexpr std::uint16_t controlSuper = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4;

struct Counts {
    int menu = 0;
    int paste = 0;
    bool operator==(const Counts&) const = default;
};

/// The managers talk to the display on runners of the test's main queue, pumped in real time while
/// the server answers.
class HotKeyManagerDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(registered(*manager, 1, menuKey(), [this] { ++counts.menu; }));
        ASSERT_TRUE(registered(*manager, 2, pasteKey(), [this] { ++counts.paste; }));
    }

    [[nodiscard]] std::shared_ptr<HotKeyManager> makeManager() {
        return HotKeyManager::make(mainQueue, mainQueue.taskRunners());
    }

    /// Registers and runs the main queue until the answer is in.
    HotKeyResult<void> registered(HotKeyManager& registering, std::uint32_t id, const HotKey& hotKey,
                                  HotKeyManager::Trigger trigger) {
        std::optional<HotKeyResult<void>> answer;
        registering.registerHotKey(id, hotKey, std::move(trigger),
                                   [&](const HotKeyResult<void>& result) { answer = result; });
        if (!mainQueue.runUntil([&] { return answer.has_value(); }, patience)) {
            return tl::unexpected(HotKeyError::registration(GlobalShortcutStatus::noAnswer));
        }
        return *answer;
    }

    /// Runs the main queue until `registering` has carried out every call.
    [[nodiscard]] bool settled(const HotKeyManager& registering) {
        return mainQueue.runUntil([&] { return !registering.busy(); }, patience);
    }

    /// Runs the main queue until the presses so far add up to `expected`. Presses arrive in the order
    /// they were typed, so a key that must not fire is typed before one that must.
    bool reach(Counts expected) {
        return mainQueue.runUntil([&] { return counts == expected; }, patience) && counts == expected;
    }

    ManualMainQueue mainQueue;
    std::shared_ptr<HotKeyManager> manager = makeManager();
    Counts counts;
};

TEST_F(HotKeyManagerDisplayTest, RegisteredShortcutsFireWhenTyped) {
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(reach({.menu = 1, .paste = 0}));
    xdotool({"key", "ctrl+super+v", "ctrl+super+v"});
    ASSERT_TRUE(reach({.menu = 1, .paste = 2}));
    // Other modifiers on the same key, and the same modifiers on another key, fire nothing.
    xdotool({"key", "super+v", "ctrl+shift+super+v", "super+shift+b", "super+shift+v"});
    EXPECT_TRUE(reach({.menu = 2, .paste = 2}));
}

TEST_F(HotKeyManagerDisplayTest, AShortcutHeldDownFiresOnce) {
    // Held long past the server's auto-repeat delay, so that the key repeats meanwhile.
    xdotool({"keydown", "super+shift+v", "sleep", "1.5", "keyup", "super+shift+v", "key", "ctrl+super+v"});
    EXPECT_TRUE(reach({.menu = 1, .paste = 1}));
}

TEST_F(HotKeyManagerDisplayTest, ShortcutsFireWithNumLockAndCapsLockOn) {
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(reach({.menu = 1, .paste = 0}));
    xdotool({"key", "Caps_Lock", "ctrl+super+v", "Caps_Lock", "Num_Lock"});
    EXPECT_TRUE(reach({.menu = 1, .paste = 1}));
}

TEST_F(HotKeyManagerDisplayTest, AShortcutStaysOnItsKeyInAnotherLayout) {
    // On a Dvorak layout the key that types V on a US layout types K, and V sits elsewhere.
    setLayout({"-layout", "us", "-variant", "dvorak"});
    xdotool({"key", "super+shift+v", "super+shift+k"});
    const bool fired = reach({.menu = 1, .paste = 0});
    setLayout({"-layout", "us"});
    EXPECT_TRUE(fired);
}

TEST_F(HotKeyManagerDisplayTest, ACombinationAnotherClientHoldsIsAlreadyInUse) {
    testing::KeyGrabbingClient other;
    manager->unregister(2);
    ASSERT_TRUE(settled(*manager));
    ASSERT_TRUE(other.grab(9, controlSuper));
    const auto refused = registered(*manager, 2, pasteKey(), [this] { ++counts.paste; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), HotKeyError::registration(GlobalShortcutStatus::heldByAnotherClient));
    EXPECT_EQ(refused.error().description(), englishText("HotKeyManagerIntl", "alreadyInUse"));
    // Refused means refused whole: none of the lock states stays grabbed, and the menu still works.
    other.ungrab(9, controlSuper);
    ASSERT_TRUE(registered(*manager, 2, pasteKey(), [this] { ++counts.paste; }));
    xdotool({"key", "ctrl+super+v", "super+shift+v"});
    EXPECT_TRUE(reach({.menu = 1, .paste = 1}));
}

TEST_F(HotKeyManagerDisplayTest, UnregisteringFreesTheCombinationForOtherClients) {
    testing::KeyGrabbingClient other;
    EXPECT_FALSE(other.grab(9, controlSuper));
    EXPECT_FALSE(other.grab(9, controlSuper | XCB_MOD_MASK_2));  // the Num Lock state is held too
    manager->unregister(2);
    ASSERT_TRUE(settled(*manager));
    EXPECT_TRUE(other.grab(9, controlSuper));
    EXPECT_TRUE(other.grab(9, controlSuper | XCB_MOD_MASK_2));
    // A second manager is a client of its own; it gets the menu shortcut once the first lets go.
    const auto second = makeManager();
    EXPECT_EQ(registered(*second, 1, menuKey(), [] {}).error(),
              HotKeyError::registration(GlobalShortcutStatus::heldByAnotherClient));
    manager->unregisterAll();
    ASSERT_TRUE(settled(*manager));
    int secondPresses = 0;
    ASSERT_TRUE(registered(*second, 1, menuKey(), [&] { ++secondPresses; }));
    xdotool({"key", "super+shift+v"});
    EXPECT_TRUE(mainQueue.runUntil([&] { return secondPresses == 1; }, patience));
    EXPECT_EQ(counts, (Counts{}));
}

}  // namespace
}  // namespace corvale
