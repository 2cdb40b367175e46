// The preferences window that was open when the application quit opens again at its next start.
#include "tests/application/ApplicationDisplayFixture.h"

#include <signal.h>

#include <fstream>
#include <thread>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::runToEnd;

class ApplicationPreferencesDisplayTest : public testing::ApplicationDisplayFixture {
protected:
    /// The shown windows titled as the preferences window, as xdotool finds them.
    static std::string preferencesWindows() {
        return runToEnd("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^Corvale Preferences$"}).output;
    }

    /// What the preferences file says about the window, as stored.
    [[nodiscard]] std::string storedWindowState() const {
        std::ifstream file(preferencesPath());
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.find("\"preferencesWindowOpen\": true") != std::string::npos ||
            text.find("\"preferencesWindowOpen\":true") != std::string::npos)
            return "open";
        if (text.find("\"preferencesWindowOpen\"") != std::string::npos) return "closed";
        return "absent";
    }

    static void quit(ChildProcess& application) {
        ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
        EXPECT_EQ(application.waitForExit(), std::optional<int>(0));
    }
};

TEST_F(ApplicationPreferencesDisplayTest, AWindowOpenAtQuitReopensAndAClosedOneDoesNot) {
    // The last session quit with the window open.
    std::filesystem::create_directories(preferencesPath().parent_path());
    std::ofstream(preferencesPath()) << R"({"preferencesWindowOpen": true})";

    ChildProcess first = startApplication();
    ASSERT_TRUE(eventually([] { return !preferencesWindows().empty(); }));
    quit(first);
    EXPECT_EQ(storedWindowState(), "open");

    ChildProcess second = startApplication();
    ASSERT_TRUE(eventually([] { return !preferencesWindows().empty(); }));
    // The user closes it through the window manager (Alt+F4 in openbox), then quits. Activating a
    // window that the window manager has not taken in yet fails, so the user tries again.
    ASSERT_TRUE(eventually([] {
        (void)runToEnd("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^Corvale Preferences$",
                                            "windowactivate", "--sync", "key", "alt+F4"});
        return preferencesWindows().empty();
    }));
    quit(second);
    EXPECT_EQ(storedWindowState(), "closed");

    ChildProcess third = startApplication();
    ASSERT_TRUE(eventually([&] { return ownsHistory(third); }));
    std::this_thread::sleep_for(500ms);  // the window would be shown within a few turns of the event loop
    EXPECT_TRUE(preferencesWindows().empty());
    quit(third);
}

}  // namespace
}  // namespace corvale
