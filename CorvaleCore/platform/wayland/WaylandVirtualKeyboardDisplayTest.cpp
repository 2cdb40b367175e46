#include "CorvaleCore/paste/KeySimulator.h"
#include "CorvaleCore/paste/PasteKeyResolver.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/wayland/WaylandVirtualKeyboard.h"
#include "tests/support/HeadlessKWin.h"
#include "tests/support/HeadlessSway.h"
#include "tests/support/PasteTarget.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestCompositor.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using namespace std::chrono_literals;

// The paste keystroke typed through sway's virtual keyboard reaches a Wayland window, which
// pastes. With no keyboard in the headless seat, the keyboard types with the session's XKB
// defaults; the key that types "v" moves with the layout, and a Cyrillic group pastes through its
// Latin one.
TEST(WaylandVirtualKeyboardDisplayTest, ThePasteKeystrokeReachesTheWaylandWindowInFront) {
    if (!testing::HeadlessSway::canStart()) GTEST_SKIP() << "sway runs as another user, which needs root";
    const testing::HeadlessSway sway;
    sway.enter();
    auto target = testing::PasteTarget::start(CORVALE_WAYLAND_PASTE_TARGET);
    ASSERT_TRUE(target);

    struct Case {
        const char* layout;
        const char* variant;
    };
    for (const Case& c : {Case{"us", ""}, Case{"us", "dvorak"}, Case{"ru,us", ""}}) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.variant);
        const testing::ScopedEnvironmentVariable layout("XKB_DEFAULT_LAYOUT", c.layout);
        const testing::ScopedEnvironmentVariable variant("XKB_DEFAULT_VARIANT", c.variant);
        const std::string text = std::string("typed on ") + c.layout + " " + c.variant;
        auto owner = ChildProcess::spawn("/usr/bin/wl-copy", {"--foreground", text});
        ASSERT_TRUE(owner) << owner.error().description();

        auto keyboard = wayland::WaylandVirtualKeyboard::open();
        ASSERT_TRUE(keyboard) << keyboard.error().description();
        ASSERT_TRUE((*keyboard)->canPostEvents());
        const auto keys = (*keyboard)->currentLayout();
        ASSERT_TRUE(keys);
        ASSERT_TRUE(PasteKeyResolver::keyCode(*keys));
        // The user's keys are another keyboard's: nothing of theirs joins the keystroke.
        EXPECT_EQ((*keyboard)->heldModifiers(), 0u);
        // wl-copy may still be setting the selection: paste until the text arrives.
        std::optional<std::string> pasted;
        for (int attempt = 0; attempt < 20 && pasted != "pasted " + text; ++attempt) {
            ASSERT_TRUE(KeySimulator::paste(**keyboard));
            pasted = target->nextLine(1s);
        }
        EXPECT_EQ(pasted, "pasted " + text);
    }
}

// KWin types for a program it trusts with its fake input, with its own keyboard's keymap.
TEST(WaylandVirtualKeyboardDisplayTest, KWinsFakeInputPastesForAProgramItTrusts) {
    if (!testing::HeadlessKWin::isInstalled()) GTEST_SKIP() << "KWin is not installed";
    const testing::HeadlessKWin kwin({{std::filesystem::read_symlink("/proc/self/exe"), {"org_kde_kwin_fake_input"}}});
    kwin.enter();
    auto target = testing::PasteTarget::start(CORVALE_WAYLAND_PASTE_TARGET);
    ASSERT_TRUE(target);
    auto owner = ChildProcess::spawn("/usr/bin/wl-copy", {"--foreground", "typed by KWin"});
    ASSERT_TRUE(owner) << owner.error().description();
    auto keyboard = wayland::WaylandVirtualKeyboard::open();
    ASSERT_TRUE(keyboard) << keyboard.error().description();
    ASSERT_TRUE((*keyboard)->canPostEvents());
    std::optional<std::string> pasted;
    for (int attempt = 0; attempt < 20 && pasted != "pasted typed by KWin"; ++attempt) {
        ASSERT_TRUE(KeySimulator::paste(**keyboard));
        pasted = target->nextLine(1s);
    }
    EXPECT_EQ(pasted, "pasted typed by KWin");
}

// Without trusting the program, KWin lets it type nothing.
TEST(WaylandVirtualKeyboardDisplayTest, KWinLetsAProgramItDoesNotTrustTypeNothing) {
    if (!testing::HeadlessKWin::isInstalled()) GTEST_SKIP() << "KWin is not installed";
    const testing::HeadlessKWin kwin;
    kwin.enter();
    auto keyboard = wayland::WaylandVirtualKeyboard::open();
    ASSERT_TRUE(keyboard) << keyboard.error().description();
    EXPECT_FALSE((*keyboard)->canPostEvents());
}

// A compositor without the protocol gives a keyboard that cannot type, and says so.
TEST(WaylandVirtualKeyboardDisplayTest, WithoutTheProtocolTheKeyboardCannotType) {
    const testing::TestCompositor compositor;
    compositor.enter();
    auto keyboard = wayland::WaylandVirtualKeyboard::open();
    ASSERT_TRUE(keyboard) << keyboard.error().description();
    EXPECT_FALSE((*keyboard)->canPostEvents());
    const KeyEvent press{55, true};
    EXPECT_FALSE((*keyboard)->post({&press, 1}));
}

}  // namespace
}  // namespace corvale
