// The installed program as a user starts it: under Xvfb with a window manager and a private session
// bus, in a home folder of its own.
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using testing::runToEnd;

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

class ApplicationInstanceDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home_.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
        auto manager = ChildProcess::spawn("/usr/bin/openbox", {"--sm-disable"});
        ASSERT_TRUE(manager.has_value()) << manager.error().message;
        windowManager_.emplace(std::move(*manager));
        ASSERT_TRUE(
            eventually([] { return rootProperty("_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }));
    }

    static std::string rootProperty(const std::string& name) {
        return runToEnd("/usr/bin/xprop", {"-root", name}).output;
    }

    /// The windows the window manager manages, as it lists them.
    static std::string managedWindows() { return rootProperty("_NET_CLIENT_LIST"); }

    static bool nameHasOwner() {
        const auto reply = runToEnd(
            "/usr/bin/dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.NameHasOwner", "string:org.corvale.Corvale"});
        return reply.output.find("boolean true") != std::string::npos;
    }

    static ChildProcess startApplication() {
        auto application = ChildProcess::spawn(CORVALE_APPLICATION, {});
        EXPECT_TRUE(application.has_value());
        return std::move(*application);
    }

    static bool isRunning(const ChildProcess& process) {
        int status = 0;
        return ::waitpid(process.pid(), &status, WNOHANG) == 0;
    }

    testing::TemporaryDirectory home_;
    testing::SessionBus bus_;
    std::optional<ChildProcess> windowManager_;
};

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
    const auto lock = HistoryStoragePaths{home_ / "data" / "Corvale"}.instanceOwnerLock();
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
