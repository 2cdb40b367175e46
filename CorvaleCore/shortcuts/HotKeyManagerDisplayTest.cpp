#include "CorvaleCore/shortcuts/HotKeyManager.h"

#include "CorvaleCore/platform/x11/X11KeyPositions.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalizedTexts.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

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

/// Another X client, which grabs keys on the root window for itself.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    /// Whether the server gave this client the grab of the key at `position` with `modifiers`.
    bool grab(std::uint16_t position, std::uint16_t modifiers) {
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, *x11::x11KeyCodeForPosition(position),
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool granted = error == nullptr;
        std::free(error);
        return granted;
    }

    void ungrab(std::uint16_t position, std::uint16_t modifiers) {
        std::free(xcb_request_check(
            connection_, xcb_ungrab_key_checked(connection_, *x11::x11KeyCodeForPosition(position), root_, modifiers)));
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

constexpr std::uint16_t controlSuper = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4;

struct Counts {
    int menu = 0;
    int paste = 0;
    bool operator==(const Counts&) const = default;
};

class HotKeyManagerDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manager->registerHotKey(1, menuKey(), [this] { ++counts.menu; }));
        ASSERT_TRUE(manager->registerHotKey(2, pasteKey(), [this] { ++counts.paste; }));
    }

    /// Runs the main queue until the presses so far add up to `expected`. Presses arrive in the order
    /// they were typed, so a key that must not fire is typed before one that must.
    bool reach(Counts expected) {
        return mainQueue.runUntil([&] { return counts == expected; }, patience) && counts == expected;
    }

    ManualMainQueue mainQueue;
    std::shared_ptr<HotKeyManager> manager = HotKeyManager::make(mainQueue);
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
    OtherClient other;
    manager->unregister(2);
    ASSERT_TRUE(other.grab(9, controlSuper));
    const auto refused = manager->registerHotKey(2, pasteKey(), [this] { ++counts.paste; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), HotKeyError::registration(GlobalShortcutStatus::heldByAnotherClient));
    EXPECT_EQ(refused.error().description(), englishText("HotKeyManagerIntl", "alreadyInUse"));
    // Refused means refused whole: none of the lock states stays grabbed, and the menu still works.
    other.ungrab(9, controlSuper);
    ASSERT_TRUE(manager->registerHotKey(2, pasteKey(), [this] { ++counts.paste; }));
    xdotool({"key", "ctrl+super+v", "super+shift+v"});
    EXPECT_TRUE(reach({.menu = 1, .paste = 1}));
}

TEST_F(HotKeyManagerDisplayTest, UnregisteringFreesTheCombinationForOtherClients) {
    OtherClient other;
    EXPECT_FALSE(other.grab(9, controlSuper));
    EXPECT_FALSE(other.grab(9, controlSuper | XCB_MOD_MASK_2));  // the Num Lock state is held too
    manager->unregister(2);
    EXPECT_TRUE(other.grab(9, controlSuper));
    EXPECT_TRUE(other.grab(9, controlSuper | XCB_MOD_MASK_2));
    // A second manager is a client of its own; it gets the menu shortcut once the first lets go.
    const auto second = HotKeyManager::make(mainQueue);
    EXPECT_EQ(second->registerHotKey(1, menuKey(), [] {}).error(),
              HotKeyError::registration(GlobalShortcutStatus::heldByAnotherClient));
    manager->unregisterAll();
    int secondPresses = 0;
    ASSERT_TRUE(second->registerHotKey(1, menuKey(), [&] { ++secondPresses; }));
    xdotool({"key", "super+shift+v"});
    EXPECT_TRUE(mainQueue.runUntil([&] { return secondPresses == 1; }, patience));
    EXPECT_EQ(counts, (Counts{}));
}

}  // namespace
}  // namespace corvale
