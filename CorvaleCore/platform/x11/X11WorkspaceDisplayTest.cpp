#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11Workspace.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = 20s;  // a generous limit for events to travel through the server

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

/// Waits, without running the main queue, until `condition` holds: what the watcher thread marks
/// stale is seen by the next query, before any task it posted has run.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// The process table of /proc, counting the reads made from the thread that created it (the test's
/// main thread), and with a stamp that the test moves: the machine's other processes come and go
/// at any time, and the test decides when the watcher sees the table change.
class CountingProcessTable final : public ProcessTable {
public:
    std::vector<pid_t> currentUserProcesses() const override {
        count();
        return ProcessTable::currentUserProcesses();
    }
    std::optional<std::uint64_t> startTime(pid_t pid) const override {
        count();
        return ProcessTable::startTime(pid);
    }
    ProcessExecutables executables(pid_t pid) const override {
        count();
        return ProcessTable::executables(pid);
    }
    std::optional<fs::path> executableLink(pid_t pid) const override {
        count();
        return ProcessTable::executableLink(pid);
    }
    ProcessTableStamp stamp() const override {
        count();
        return {stampCount.load(), 1};
    }

    /// Reads made on the main thread so far.
    [[nodiscard]] int mainThreadReads() const { return mainThreadReads_.load(); }

    std::atomic<std::uint64_t> stampCount = 1;

private:
    void count() const {
        if (std::this_thread::get_id() == mainThread_) ++mainThreadReads_;
    }

    const std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::atomic<int> mainThreadReads_ = 0;
};

/// The sequence number of a request that does nothing, sent on `connection`: two probes with no
/// other request between them differ by one.
unsigned int probeSequence(xcb_connection_t* connection) { return xcb_no_operation(connection).sequence; }

/// What the clipboard monitor samples on each poll.
std::pair<std::string, std::vector<std::string>> sample(Workspace& workspace) {
    const auto front = workspace.frontmostApplication();
    std::string frontIdentity = front && !front->isTerminated() ? front->bundleIdentifier().value_or("?") : "";
    return {std::move(frontIdentity), identitiesOf(workspace.runningApplications())};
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
        // In the application the entries are scanned long before anything is asked.
        ASSERT_EQ(catalog->checkedIndex()->entries().size(), 3u);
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
        std::shared_ptr<RunningApplication> front;
        EXPECT_TRUE(eventually([&] {
            front = workspace->frontmostApplication();
            return front && front->bundleIdentifier() == step.expected;
        })) << step.name;
        ASSERT_TRUE(front) << step.name;
        EXPECT_EQ(front->processIdentifier(), step.pid) << step.name;
        EXPECT_TRUE(front->isActive()) << step.name;
        EXPECT_FALSE(front->isTerminated()) << step.name;
        EXPECT_TRUE(queue.runUntil([&] { return !activated.empty() && activated.back() == step.expected; }, patience))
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
    EXPECT_TRUE(queue.runUntil([&] { return !activated.empty(); }, patience));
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
    EXPECT_TRUE(queue.runUntil([&] { return contains(launched, "org.example.Editor"); }, patience));

    client.destroy(classy);
    classyProcess.killAndReap();
    EXPECT_TRUE(queue.runUntil([&] { return !terminated.empty(); }, patience));
    ASSERT_FALSE(terminated.empty());
    EXPECT_EQ(terminated.front(), classyApplication.front());
    EXPECT_TRUE(classyApplication.front()->isTerminated());
    EXPECT_FALSE(contains(identitiesOf(workspace->runningApplications()), "example-classy"));

    // A windowless application quitting is seen from /proc while someone watches terminations.
    tray.killAndReap();
    EXPECT_TRUE(queue.runUntil([&] { return terminated.size() == 2; }, patience));
    EXPECT_TRUE(trays.front()->isTerminated());
}

TEST_F(X11WorkspaceDisplayTest, AnIdleSampleAsksNeitherTheDisplayNorProc) {
    const xcb_window_t editor = client.createWindow("org.example.Editor", "", editorProcess.pid());
    const xcb_window_t classy = client.createWindow("", std::string("c\0Classy", 8), classyProcess.pid());
    client.focus(editor);
    ChildProcess tray = startProcess(sleeper);
    const auto processes = std::make_shared<CountingProcessTable>();
    Result<std::shared_ptr<x11::X11Workspace>> opened = openX11Workspace(queue, catalog, processes);
    ASSERT_TRUE(opened.has_value());
    const std::shared_ptr<x11::X11Workspace> workspace = *opened;
    // Observed as the clipboard monitor observes it.
    std::vector<std::string> launched;
    const Subscription activations = workspace->observeActivation([](const auto&) {});
    const Subscription launches = workspace->observeLaunch(
        [&](const auto& application) { launched.push_back(application->bundleIdentifier().value_or("?")); });
    const Subscription terminations = workspace->observeTermination([](const auto&) {});
    const auto first = sample(*workspace);
    EXPECT_EQ(first.first, "org.example.Editor");
    EXPECT_TRUE(contains(first.second, "example-classy"));
    EXPECT_TRUE(contains(first.second, "org.example.Tray"));
    queue.runUntilIdle();

    unsigned int sequence = probeSequence(workspace->queryConnection());
    int reads = processes->mainThreadReads();
    for (int poll = 0; poll < 20; ++poll)
        EXPECT_EQ(sample(*workspace), first);
    EXPECT_EQ(probeSequence(workspace->queryConnection()), sequence + 1) << "X requests while nothing changed";
    EXPECT_EQ(processes->mainThreadReads(), reads) << "reads of /proc while nothing changed";

    // A change is answered as soon as the watcher has read it, before its news is handled.
    sequence = probeSequence(workspace->queryConnection());
    client.focus(classy);
    EXPECT_TRUE(eventually([&] { return sample(*workspace).first == "example-classy"; }));
    EXPECT_GT(probeSequence(workspace->queryConnection()), sequence + 1) << "the display was asked again";

    // So is a windowless application that starts, once the watcher sees the process table change.
    reads = processes->mainThreadReads();
    ChildProcess secondTray = startProcess(sleeper);
    ++processes->stampCount;
    EXPECT_TRUE(eventually([&] {
        const auto trays = workspace->runningApplications("org.example.Tray");
        return std::ranges::any_of(
            trays, [&](const auto& application) { return application->processIdentifier() == secondTray.pid(); });
    }));
    EXPECT_GT(processes->mainThreadReads(), reads) << "/proc was read again";
    EXPECT_TRUE(queue.runUntil([&] { return contains(launched, "org.example.Tray"); }, patience));
}

TEST_F(X11WorkspaceDisplayTest, IdentitiesFollowTheDesktopEntriesOnceTheyAreKnown) {
    // The workspace may be asked before the entries are scanned; it catches up when they are.
    testing::TemporaryDirectory lateFolder;
    const auto lateCatalog = std::make_shared<DesktopEntryCatalog>(std::vector<fs::path>{lateFolder / "data"});
    ASSERT_TRUE(lateCatalog->checkedIndex()->entries().empty());
    const xcb_window_t classy = client.createWindow("", std::string("c\0Classy", 8), classyProcess.pid());
    client.focus(classy);
    ChildProcess tray = startProcess(sleeper);
    Result<std::shared_ptr<Workspace>> opened = openX11Workspace(queue, lateCatalog);
    ASSERT_TRUE(opened.has_value());
    const std::shared_ptr<Workspace> workspace = *opened;
    std::vector<std::string> launched;
    const Subscription launches = workspace->observeLaunch(
        [&](const auto& application) { launched.push_back(application->bundleIdentifier().value_or("?")); });
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier(), "Classy") << "the WM_CLASS class stands in while no entry is known";
    EXPECT_FALSE(contains(identitiesOf(workspace->runningApplications()), "org.example.Tray"));

    fs::copy(folder / "data", lateFolder / "data", fs::copy_options::recursive);
    lateCatalog->reload();
    EXPECT_TRUE(eventually([&] {
        const auto running = identitiesOf(workspace->runningApplications());
        return contains(running, "example-classy") && contains(running, "org.example.Tray");
    }));
    EXPECT_EQ(front->bundleIdentifier(), "example-classy") << "the handle callers hold follows";
    EXPECT_EQ(workspace->frontmostApplication(), front);
    EXPECT_TRUE(queue.runUntil([&] { return contains(launched, "org.example.Tray"); }, patience))
        << "an application recognised late is announced";
}

TEST(X11WorkspaceOpenDisplayTest, FailsClearlyWithoutADisplay) {
    const std::string display = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":987", 1);
    ManualMainQueue queue;
    const Result<std::shared_ptr<Workspace>> workspace = openX11Workspace(queue);
    const Result<std::shared_ptr<Workspace>> throughFactory = openWorkspace(queue);
    ::setenv("DISPLAY", display.c_str(), 1);
    for (const auto& opened : {workspace, throughFactory}) {
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().domain, ErrorDomain::x11);
        EXPECT_NE(opened.error().description().find(":987"), std::string::npos);
    }
}

}  // namespace
}  // namespace corvale
