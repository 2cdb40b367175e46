// Starting the installed program while another instance runs, or after one was killed.
#include "tests/application/ApplicationDisplayFixture.h"

#include <signal.h>

namespace corvale {
namespace {

using testing::eventually;
using testing::runToEnd;

class ApplicationInstanceDisplayTest : public testing::ApplicationDisplayFixture {};

TEST_F(ApplicationInstanceDisplayTest, ASecondStartHandsOverToTheRunningInstanceAndEndsWithoutAWindow) {
    ChildProcess first = startApplication();
    ASSERT_TRUE(eventually(nameHasOwner));
    const std::string windowsBefore = managedWindows();
    ASSERT_NE(windowsBefore.find("_NET_CLIENT_LIST(WINDOW)"), std::string::npos) << windowsBefore;

    const auto second = runToEnd(CORVALE_APPLICATION, {});
    EXPECT_EQ(second.exitStatus, std::optional<int>(0));
    EXPECT_TRUE(isRunning(first));
    EXPECT_TRUE(nameHasOwner());
    // Neither start showed a window: the window manager manages none.
    EXPECT_EQ(managedWindows(), windowsBefore);
    EXPECT_EQ(windowsBefore.find("window id # 0x"), std::string::npos) << windowsBefore;

    // A termination signal ends the running instance through its termination flow, cleanly.
    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.waitForExit(), std::optional<int>(0));
}

TEST_F(ApplicationInstanceDisplayTest, TheLockFileOfAKilledInstanceDoesNotBlockTheStart) {
    ChildProcess killed = startApplication();
    ASSERT_TRUE(eventually(nameHasOwner));
    killed.killAndReap();
    const auto lock = historyPaths().instanceOwnerLock();
    ASSERT_TRUE(std::filesystem::exists(lock));
    ASSERT_TRUE(eventually([] { return !nameHasOwner(); }));

    ChildProcess next = startApplication();
    ASSERT_TRUE(eventually(nameHasOwner));
    EXPECT_TRUE(isRunning(next));
    // And it is the instance now: a further start hands over to it.
    EXPECT_EQ(runToEnd(CORVALE_APPLICATION, {}).exitStatus, std::optional<int>(0));
    EXPECT_TRUE(isRunning(next));
}

}  // namespace
}  // namespace corvale
