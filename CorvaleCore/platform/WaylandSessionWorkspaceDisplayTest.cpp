#include "CorvaleCore/platform/WaylandSessionWorkspace.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/HeadlessKWin.h"
#include "tests/support/HeadlessSway.h"
#include "tests/support/PasteTarget.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestCompositor.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using namespace std::chrono_literals;

// sway lists its windows to clients, its Xwayland windows among them, under their window class.
TEST(WaylandSessionWorkspaceDisplayTest, TheFrontApplicationIsTheWindowTheCompositorActivated) {
    if (!testing::HeadlessSway::canStart()) GTEST_SKIP() << "sway runs as another user, which needs root";
    const testing::HeadlessSway sway;
    sway.enter();
    ASSERT_NO_THROW(sway.admitRootToXwayland());
    const testing::ScopedEnvironmentVariable display("DISPLAY", sway.xwaylandDisplay());
    ManualMainQueue queue;
    auto workspace = openWorkspace(queue);
    ASSERT_TRUE(workspace) << workspace.error().description();
    EXPECT_TRUE((*workspace)->knowsFrontApplication());
    EXPECT_EQ((*workspace)->frontmostApplication(), nullptr) << "no window yet";
    std::vector<std::optional<std::string>> activated;
    const Subscription observation =
        (*workspace)->observeActivation([&](const std::shared_ptr<RunningApplication>& application) {
            activated.push_back(application ? application->bundleIdentifier() : std::nullopt);
        });

    {
        auto window = ChildProcess::spawn("/usr/bin/xmessage", {"a window of Xmessage"});
        ASSERT_TRUE(window) << window.error().description();
        ASSERT_TRUE(queue.runUntil([&] { return (*workspace)->frontmostApplication() != nullptr; }, 20s));
        const auto front = (*workspace)->frontmostApplication();
        EXPECT_EQ(front->bundleIdentifier(), "Xmessage");
        EXPECT_TRUE(front->isActive());
        EXPECT_EQ(front->processIdentifier(), -1);
        EXPECT_EQ(activated, (std::vector<std::optional<std::string>>{"Xmessage"}));
    }
    // The window closed with its process: nothing is in front, which the observers hear.
    ASSERT_TRUE(queue.runUntil([&] { return (*workspace)->frontmostApplication() == nullptr; }, 20s));
    EXPECT_EQ(activated, (std::vector<std::optional<std::string>>{"Xmessage", std::nullopt}));
}

// KWin lists its windows to a program it trusts with its window management, as the program's
// desktop entry declares: a Wayland window comes to the front under its app id.
TEST(WaylandSessionWorkspaceDisplayTest, KWinTellsAProgramItTrustsWhichApplicationIsInFront) {
    if (!testing::HeadlessKWin::isInstalled()) GTEST_SKIP() << "KWin is not installed";
    const testing::HeadlessKWin kwin(
        {{std::filesystem::read_symlink("/proc/self/exe"), {"org_kde_plasma_window_management"}}});
    kwin.enter();
    ManualMainQueue queue;
    const auto workspace = WaylandSessionWorkspace::make(queue, nullptr, nullptr);
    EXPECT_TRUE(workspace->knowsFrontApplication());
    {
        auto target = testing::PasteTarget::start(CORVALE_WAYLAND_PASTE_TARGET);
        ASSERT_TRUE(target);
        ASSERT_TRUE(queue.runUntil([&] { return workspace->frontmostApplication() != nullptr; }, 20s));
        EXPECT_EQ(workspace->frontmostApplication()->bundleIdentifier(), "wayland-paste-target");
    }
    ASSERT_TRUE(queue.runUntil([&] { return workspace->frontmostApplication() == nullptr; }, 20s));
}

// The tests' own compositor lists no windows: the front application stays unknown.
TEST(WaylandSessionWorkspaceDisplayTest, WithoutTheWindowListTheFrontApplicationIsUnknown) {
    const testing::TestCompositor compositor;
    compositor.enter();
    ManualMainQueue queue;
    const auto workspace = WaylandSessionWorkspace::make(queue, nullptr, nullptr);
    queue.runUntilIdle();
    EXPECT_FALSE(workspace->knowsFrontApplication());
    EXPECT_EQ(workspace->frontmostApplication(), nullptr);
    EXPECT_TRUE(workspace->runningApplications().empty());
}

}  // namespace
}  // namespace corvale
