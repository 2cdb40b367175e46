#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11Workspace.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 20s;  // a generous limit for events to travel through the server

/// The test's own X client: it creates the application windows, moves the focus and sets root
/// properties as a window manager would.
class TestClient {
public:
    TestClient() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~TestClient() { xcb_disconnect(connection_); }

    [[nodiscard]] bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    xcb_atom_t atom(std::string_view name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    xcb_window_t createWindow(std::string_view gtkApplicationId, std::string_view wmClass, pid_t pid) {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!gtkApplicationId.empty())
            setText(window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), gtkApplicationId);
        if (!wmClass.empty()) setText(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
        const auto pidValue = static_cast<std::uint32_t>(pid);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pidValue);
        xcb_map_window(connection_, window);
        sync();
        return window;
    }

    void focus(xcb_window_t window) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        sync();
    }

    void destroy(xcb_window_t window) {
        xcb_destroy_window(connection_, window);
        sync();
    }

    void setActiveWindow(std::optional<xcb_window_t> window) {
        if (window) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                                32, 1, &*window);
        } else {
            xcb_delete_property(connection_, root_, atom("_NET_ACTIVE_WINDOW"));
        }
        sync();
    }

    xcb_window_t focusedWindow() {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t window = reply->focus;
        std::free(reply);
        return window;
    }

private:
    void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::string_view text) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<std::uint32_t>(text.size()), text.data());
    }

    // A round trip: every request sent before has been carried out by the server.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

ChildProcess startProcess(const fs::path& program) {
    Result<ChildProcess> process = ChildProcess::spawn(program, {"600"});
    if (!process) throw std::runtime_error(process.error().description());
    return std::move(*process);
}

std::vector<std::string> identitiesOf(const std::vector<std::shared_ptr<RunningApplication>>& applications) {
    std::vector<std::string> identities;
    for (const auto& application : applications) {
        if (!application->isTerminated()) identities.push_back(application->bundleIdentifier().value_or("?"));
    }
    return identities;
}

bool contains(const std::vector<std::string>& values, const std::string& value) {
    return std::ranges::find(values, value) != values.end();
}

class X11WorkspaceDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.connected());
        const fs::path applications = folder / "data/applications";
        fs::create_directories(applications);
        // A private copy of a long-running program, so that only the test's own process matches it.
        fs::copy_file("/bin/sleep", sleeper);
        fs::permissions(sleeper, fs::perms::owner_all);
        const auto write = [&](const fs::path& file, std::string_view body) {
            fs::create_directories((applications / file).parent_path());
            std::ofstream(applications / file) << "[Desktop Entry]\nType=Application\nName=Test\n" << body << "\n";
        };
        write("org.example.Editor.desktop", "Exec=example-editor %U");
        write("example/classy.desktop", "Exec=classy\nStartupWMClass=Classy");
        write("org.example.Tray.desktop", "Exec=env MODE=tray \"" + sleeper.string() + "\" --tray %f");
        catalog = std::make_shared<DesktopEntryCatalog>(std::vector<fs::path>{folder / "data"});
    }

    std::shared_ptr<Workspace> open() {
        Result<std::shared_ptr<Workspace>> workspace = openX11Workspace(queue, catalog);
        EXPECT_TRUE(workspace.has_value()) << (workspace ? "" : workspace.error().description());
        return workspace.value_or(nullptr);
    }

    testing::TemporaryDirectory folder;
    fs::path sleeper = folder / "example-tray-daemon";
    std::shared_ptr<DesktopEntryCatalog> catalog;
    TestClient client;
    ManualMainQueue queue;
    ChildProcess editorProcess = startProcess("/bin/sleep");
    ChildProcess classyProcess = startProcess("/bin/sleep");
};

TEST_F(X11WorkspaceDisplayTest, FrontApplicationFollowsTheFocusAndTheActiveWindowProperty) {
    const xcb_window_t editor =
        client.createWindow("org.example.Editor", std::string("editor\0Editor", 13), editorProcess.pid());
    const xcb_window_t classy = client.createWindow("", std::string("classy-main\0Classy", 18), classyProcess.pid());
    const auto workspace = open();
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->frontmostApplication(), nullptr) << "nothing has the focus yet";

    std::vector<std::string> activated;
    const Subscription subscription = workspace->observeActivation(
        [&](const auto& application) { activated.push_back(application->bundleIdentifier().value_or("?")); });

    struct Step {
        std::string name;
        std::function<void()> action;
        std::string expected;
        pid_t pid;
    };
    const std::vector<Step> steps = {
        {"focus without a window manager", [&] { client.focus(editor); }, "org.example.Editor", editorProcess.pid()},
        {"focus moves to another window", [&] { client.focus(classy); }, "example-classy", classyProcess.pid()},
        {"a window manager's active window wins over the focus", [&] { client.setActiveWindow(editor); },
         "org.example.Editor", editorProcess.pid()},
        {"the focus counts again once the property is gone", [&] { client.setActiveWindow(std::nullopt); },
         "example-classy", classyProcess.pid()},
    };
    for (const Step& step : steps) {
        step.action();
        const auto front = workspace->frontmostApplication();
        ASSERT_TRUE(front) << step.name;
        EXPECT_EQ(front->bundleIdentifier(), step.expected) << step.name;
        EXPECT_EQ(front->processIdentifier(), step.pid) << step.name;
        EXPECT_TRUE(front->isActive()) << step.name;
        EXPECT_FALSE(front->isTerminated()) << step.name;
        EXPECT_TRUE(queue.runUntil([&] { return !activated.empty() && activated.back() == step.expected; }, kPatience))
            << step.name;
    }
    EXPECT_EQ(activated, (std::vector<std::string>{"org.example.Editor", "example-classy", "org.example.Editor",
                                                   "example-classy"}));
}

TEST_F(X11WorkspaceDisplayTest, ActivatesAnApplicationAndReportsIt) {
    const xcb_window_t editor = client.createWindow("org.example.Editor", "", editorProcess.pid());
    const xcb_window_t classy = client.createWindow("", std::string("c\0Classy", 8), classyProcess.pid());
    client.focus(classy);
    const auto workspace = open();
    ASSERT_TRUE(workspace);
    std::vector<std::shared_ptr<RunningApplication>> activated;
    const Subscription subscription =
        workspace->observeActivation([&](const auto& application) { activated.push_back(application); });

    const auto editors = workspace->runningApplications("org.example.Editor");
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_FALSE(editors.front()->isActive());
    EXPECT_TRUE(editors.front()->activate());
    EXPECT_EQ(client.focusedWindow(), editor);
    EXPECT_TRUE(queue.runUntil([&] { return !activated.empty(); }, kPatience));
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated.front(), editors.front()) << "the same handle for the same application";
    EXPECT_TRUE(editors.front()->isActive());
}

TEST_F(X11WorkspaceDisplayTest, ListsRunningApplicationsAndReportsLaunchesAndTerminations) {
    const xcb_window_t classy = client.createWindow("", std::string("c\0Classy", 8), classyProcess.pid());
    ChildProcess tray = startProcess(sleeper);  // no window: known from /proc by its Exec program
    const auto workspace = open();
    ASSERT_TRUE(workspace);
    const std::vector<std::string> running = identitiesOf(workspace->runningApplications());
    EXPECT_TRUE(contains(running, "example-classy"));
    EXPECT_TRUE(contains(running, "org.example.Tray"));
    EXPECT_FALSE(contains(running, "org.example.Editor"));
    const auto trays = workspace->runningApplications("org.example.Tray");
    ASSERT_EQ(trays.size(), 1u);
    EXPECT_EQ(trays.front()->processIdentifier(), tray.pid());
    EXPECT_FALSE(trays.front()->activate()) << "an application without a window cannot come forward";
    const auto classyApplication = workspace->runningApplications("example-classy");
    ASSERT_EQ(classyApplication.size(), 1u);

    std::vector<std::string> launched;
    std::vector<std::shared_ptr<RunningApplication>> terminated;
    const Subscription launches = workspace->observeLaunch(
        [&](const auto& application) { launched.push_back(application->bundleIdentifier().value_or("?")); });
    const Subscription terminations =
        workspace->observeTermination([&](const auto& application) { terminated.push_back(application); });

    client.createWindow("org.example.Editor", "", editorProcess.pid());
    EXPECT_TRUE(queue.runUntil([&] { return contains(launched, "org.example.Editor"); }, kPatience));

    client.destroy(classy);
    classyProcess.killAndReap();
    EXPECT_TRUE(queue.runUntil([&] { return !terminated.empty(); }, kPatience));
    ASSERT_FALSE(terminated.empty());
    EXPECT_EQ(terminated.front(), classyApplication.front());
    EXPECT_TRUE(classyApplication.front()->isTerminated());
    EXPECT_FALSE(contains(identitiesOf(workspace->runningApplications()), "example-classy"));

    // A windowless application quitting is seen from /proc while someone watches terminations.
    tray.killAndReap();
    EXPECT_TRUE(queue.runUntil([&] { return terminated.size() == 2; }, kPatience));
    EXPECT_TRUE(trays.front()->isTerminated());
}

TEST(X11WorkspaceOpenDisplayTest, FailsClearlyWithoutADisplay) {
    const std::string display = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":987", 1);
    ManualMainQueue queue;
    const Result<std::shared_ptr<Workspace>> workspace = openX11Workspace(queue);
    ::setenv("DISPLAY", display.c_str(), 1);
    ASSERT_FALSE(workspace.has_value());
    EXPECT_EQ(workspace.error().domain, ErrorDomain::x11);
    EXPECT_NE(workspace.error().description().find(":987"), std::string::npos);
}

}  // namespace
}  // namespace corvale
