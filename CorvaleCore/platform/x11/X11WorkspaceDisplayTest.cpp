/*
 * Tests the X11 workspace against a real X server. A separate X client plays the applications and
 * the window manager, child processes stand for the programs, and a small set of desktop entries
 * gives them identities. The common pattern is to change the display or the process table, pump
 * `queue`, and then check the cached answers and the notifications. In the fixture the workspace's
 * runner is a manual one, so nothing it does happens between pumps, and costs can be blamed on the
 * queries in between. One test uses a real runner and a server of its own, which it stops; the
 * last one opens a display that cannot be reached.
 */
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11Workspace.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/CountingProcessTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = 20s;  // a generous limit for events to travel through the server
// How often the workspace looks at the process table while launches or terminations are observed,
// and otherwise.
constexpr Duration closeLook = 500ms;
// The timing test advances 500 ms, expects nothing yet, then advances the remaining 2 s - 500 ms =
// 1500 ms and expects the look to have happened.
constexpr Duration looseLook = 2s;

/// The test's own X client: it creates the application windows, moves the focus and sets root
/// properties as a window manager would.
class TestClient {
public:
    // The null name makes xcb take the display from $DISPLAY at this moment, so a test that
    // changes the variable must do so before it makes its client.
    TestClient() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~TestClient() { xcb_disconnect(connection_); }

    [[nodiscard]] bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    // The 0 is `only_if_exists`: the atom is created when nobody has interned it yet, as happens
    // on a server without a window manager. Each call is a round trip, and the reply is the
    // caller's to free.
    xcb_atom_t atom(std::string_view name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    // Makes a mapped 100 x 100 window that carries the identity of an application. An empty text
    // leaves its property unset, so that a test can choose which hint identifies the window.
    // WM_CLIENT_MACHINE stays unset, and the tests still expect the process identifier to be taken
    // from the window.
    xcb_window_t createWindow(std::string_view gtkApplicationId, std::string_view wmClass, pid_t pid) {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!gtkApplicationId.empty())
            setText(window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), gtkApplicationId);
        if (!wmClass.empty()) setText(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
        // A property of format 32 is read as 32-bit items, so the value goes through a variable of
        // exactly that width.
        const auto pidValue = static_cast<std::uint32_t>(pid);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pidValue);
        // The window is mapped after its properties are set, so that a client told of the mapping
        // finds them in place. The later `focus` needs the mapping too: the server refuses the
        // focus to a window that is not viewable.
        xcb_map_window(connection_, window);
        sync();
        return window;
    }

    // `window` must be mapped. XCB_CURRENT_TIME keeps the server from dropping the request as
    // older than the last focus change, and if the window later goes away the focus falls back to
    // its parent.
    void focus(xcb_window_t window) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        sync();
    }

    // After the round trip the window is gone on the server, but the workspace learns of it when
    // its runner next reads events.
    void destroy(xcb_window_t window) {
        xcb_destroy_window(connection_, window);
        sync();
    }

    // Plays the window manager. No window deletes the property, which means that no window manager
    // keeps it and the focus decides again; it does not mean that no window is in front.
    void setActiveWindow(std::optional<xcb_window_t> window) {
        if (window) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                                32, 1, &*window);
        } else {
            xcb_delete_property(connection_, root_, atom("_NET_ACTIVE_WINDOW"));
        }
        sync();
    }

    // Replaces the whole list. A mapped window that is left out no longer counts as an application
    // window, because the list takes the place of the walk over the top-level windows.
    void setClientList(const std::vector<xcb_window_t>& windows) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(windows.size()), windows.data());
        sync();
    }

    // Asks the server and not the workspace, so it can confirm an activation independently of the
    // cache. Without a focused window the result is one of the special values None or PointerRoot.
    xcb_window_t focusedWindow() {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t window = reply->focus;
        std::free(reply);
        return window;
    }

private:
    // The length comes from the view and not from a terminator, so the NUL between the instance
    // and the class in WM_CLASS is sent along.
    void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::string_view text) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<std::uint32_t>(text.size()), text.data());
    }

    // A round trip: every request sent before has been carried out by the server.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// Runs `program` with the argument 600, for sleep ten minutes, which outlasts a test. A failure is
// thrown because gtest's ASSERT macros cannot be used in a function that returns a value; this one
// also initialises fixture members.
ChildProcess startProcess(const fs::path& program) {
    Result<ChildProcess> process = ChildProcess::spawn(program, {"600"});
    if (!process) throw std::runtime_error(process.error().description());
    return std::move(*process);
}

// Leaves out ended applications, since a handle can report its end before the workspace has
// dropped it from the list. An application without an identifier shows up as "?", and order and
// duplicates are kept.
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

// Compares the process as well as the identity, because several copies of the tray program can run
// at once under the same identifier.
bool runs(Workspace& workspace, std::string_view identity, pid_t pid) {
    return std::ranges::any_of(workspace.runningApplications(identity), [&](const auto& application) {
        return application->processIdentifier() == pid && !application->isTerminated();
    });
}

/// The sequence number of a request that does nothing, sent on `connection`: two probes with no
/// other request between them differ by one.
unsigned int probeSequence(xcb_connection_t* connection) { return xcb_no_operation(connection).sequence; }

/// What the clipboard monitor samples on each poll.
std::pair<std::string, std::vector<std::string>> sample(Workspace& workspace) {
    const auto front = workspace.frontmostApplication();
    // An empty string stands for no application in front, or one that has ended, while "?" means
    // one in front that has no identifier.
    std::string frontIdentity = front && !front->isTerminated() ? front->bundleIdentifier().value_or("?") : "";
    return {std::move(frontIdentity), identitiesOf(workspace.runningApplications())};
}

/// Every question callers ask: the clipboard monitor's sample, the paste's look at its target, the
/// restore's look at the process in front.
void askEverything(Workspace& workspace) {
    // The answers here and below are thrown away: `costOf` counts what the asking itself sets off.
    static_cast<void>(sample(workspace));
    static_cast<void>(workspace.runningApplications("org.example.Tray"));
    if (const auto front = workspace.frontmostApplication()) {
        static_cast<void>(front->processIdentifier());
        static_cast<void>(front->isActive());
    }
    for (const auto& application : workspace.runningApplications()) {
        static_cast<void>(application->isActive());
        static_cast<void>(application->isTerminated());
    }
}

/// What `queries` cost on the main thread: the requests sent on the workspace's connection, its only
/// one, and the reads of /proc. Its runner is a manual one, which runs only when the test pumps, so
/// whatever happens meanwhile is the queries' doing.
struct QueryCost {
    // Both counts start at zero, so a plain `QueryCost{}` is the expected value for questions
    // answered from the cache.
    unsigned int requests = 0;
    int reads = 0;

    bool operator==(const QueryCost&) const = default;
};

// Brackets `queries` with two probes and two readings of the counter. It must not pump the queue
// inside `queries`, or the runner's own work would be counted too.
QueryCost costOf(x11::X11Workspace& workspace, const testing::CountingProcessTable& processes,
                 const std::function<void()>& queries) {
    const unsigned int sequence = probeSequence(workspace.watcherConnection());
    const int reads = processes.reads();
    queries();
    // The second probe takes a number itself, hence the - 1. With a first probe of 41 and no
    // requests between, the second is 42 and 42 - 41 - 1 = 0; with two requests it is 44, which
    // gives 2.
    return {probeSequence(workspace.watcherConnection()) - sequence - 1, processes.reads() - reads};
}

// gtest uses this to print a mismatch in words instead of raw bytes.
std::ostream& operator<<(std::ostream& stream, const QueryCost& cost) {
    return stream << cost.requests << " X requests, " << cost.reads << " reads of /proc";
}

// Members are destroyed in reverse order, the child processes first and the folder last. A
// workspace is a local of the test body, so it is gone before `queue`, which has to outlive it.
class X11WorkspaceDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.connected());
        const fs::path applications = folder / "data/applications";
        fs::create_directories(applications);
        // A private copy of a long-running program, so that only the test's own process matches it.
        fs::copy_file("/bin/sleep", sleeper);
        fs::permissions(sleeper, fs::perms::owner_all);
        // `file` may name a subfolder, which is created on the way. The stream is a temporary, so
        // the file is closed and complete when the statement ends, before the catalog reads it.
        const auto write = [&](const fs::path& file, std::string_view body) {
            fs::create_directories((applications / file).parent_path());
            std::ofstream(applications / file) << "[Desktop Entry]\nType=Application\nName=Test\n" << body << "\n";
        };
        // The three entries are recognised in three ways: this one by the application identifier
        // on the window, the next by its window class, the last by the program of a process
        // without a window.
        write("org.example.Editor.desktop", "Exec=example-editor %U");
        // The subfolder becomes part of the identity with a dash for the slash:
        // example/classy.desktop is expected as "example-classy".
        write("example/classy.desktop", "Exec=classy\nStartupWMClass=Classy");
        // The program to recognise stands behind `env` and an assignment, in quotes. The tests
        // start it directly and with another argument, so the match has to rest on the program and
        // not on the rest of the line.
        write("org.example.Tray.desktop", "Exec=env MODE=tray \"" + sleeper.string() + "\" --tray %f");
        // The catalog is given the data folder; the entries lie in the `applications` folder below
        // it.
        catalog = std::make_shared<DesktopEntryCatalog>(std::vector<fs::path>{folder / "data"});
        // In the application the entries are scanned long before anything is asked.
        ASSERT_EQ(catalog->checkedIndex()->entries().size(), 3u);
    }

    /// The workspace, following the display on a manual runner of `queue`.
    std::shared_ptr<x11::X11Workspace> open(std::shared_ptr<DesktopEntryCatalog> entries = nullptr) {
        // Without `entries` the fixture's catalog is used. The first snapshot is taken during this
        // call, so the workspace answers before the queue has been pumped.
        Result<std::shared_ptr<x11::X11Workspace>> workspace =
            openX11Workspace(queue, entries ? std::move(entries) : catalog, processes, queue.taskRunners());
        // A failure is recorded here and a null pointer returned; the caller's ASSERT then ends
        // the test.
        EXPECT_TRUE(workspace.has_value()) << (workspace ? "" : workspace.error().description());
        return workspace.value_or(nullptr);
    }

    /// Lets the workspace see a change: its runner looks at the process table once, and reads the
    /// display until `seen` holds.
    [[nodiscard]] bool settle(const std::function<bool()>& seen) {
        // Half a second reaches the next look at the process table only while launches or
        // terminations are observed, so a test that waits for a process this way must hold such a
        // subscription.
        queue.advance(closeLook);
        return queue.runUntil(seen, patience);
    }

    testing::TemporaryDirectory folder;
    fs::path sleeper = folder / "example-tray-daemon";
    std::shared_ptr<DesktopEntryCatalog> catalog;
    const std::shared_ptr<testing::CountingProcessTable> processes = std::make_shared<testing::CountingProcessTable>();
    TestClient client;
    ManualMainQueue queue;
    // These two run the system's sleep and not the private copy, so no Exec line matches them.
    // They count as applications only through a window that names their process.
    ChildProcess editorProcess = startProcess("/bin/sleep");
    ChildProcess classyProcess = startProcess("/bin/sleep");
};

TEST_F(X11WorkspaceDisplayTest, FrontApplicationFollowsTheFocusAndTheActiveWindowProperty) {
    // The length is given because the text contains a NUL: 6 + 1 + 6 = 13 characters. Without it
    // the string would end after "editor".
    const xcb_window_t editor =
        client.createWindow("org.example.Editor", std::string("editor\0Editor", 13), editorProcess.pid());
    const xcb_window_t classy = client.createWindow("", std::string("classy-main\0Classy", 18), classyProcess.pid());
    const auto workspace = open();
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->frontmostApplication(), nullptr) << "nothing has the focus yet";

    std::vector<std::string> activated;
    // Declared after the vector it fills, so that the observer is gone before the vector is.
    const Subscription subscription = workspace->observeActivation(
        [&](const auto& application) { activated.push_back(application->bundleIdentifier().value_or("?")); });

    struct Step {
        std::string name;
        std::function<void()> action;
        std::string expected;
        pid_t pid;
    };
    // The steps build on each other. The focus stays on the classy window from the second step on,
    // so the third shows the property overruling it and the fourth falls back to it without a new
    // focus change.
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
        // Waits for the query and the notification together. The last entry of `activated` is
        // compared, because the same identifier may already stand there from an earlier step.
        EXPECT_TRUE(queue.runUntil(
            [&] {
                front = workspace->frontmostApplication();
                return front && front->bundleIdentifier() == step.expected && !activated.empty() &&
                       activated.back() == step.expected;
            },
            patience))
            << step.name;
        // Ends the test when the wait failed with no application in front, since the lines below
        // dereference it.
        ASSERT_TRUE(front) << step.name;
        EXPECT_EQ(front->processIdentifier(), step.pid) << step.name;
        EXPECT_TRUE(front->isActive()) << step.name;
        EXPECT_FALSE(front->isTerminated()) << step.name;
    }
    // The waits above look at the last notification and would let a repeated one pass; comparing
    // the whole list does not.
    EXPECT_EQ(activated, (std::vector<std::string>{"org.example.Editor", "example-classy", "org.example.Editor",
                                                   "example-classy"}))
        << "one notification for each change of the application in front";
}

TEST_F(X11WorkspaceDisplayTest, ActivatesAnApplicationAndReportsIt) {
    const xcb_window_t editor = client.createWindow("org.example.Editor", "", editorProcess.pid());
    const xcb_window_t classy = client.createWindow("", std::string("c\0Classy", 8), classyProcess.pid());
    // The focus is set before opening, so the classy application is in front from the first
    // snapshot and its activation is not announced to the observer added later.
    client.focus(classy);
    const auto workspace = open();
    ASSERT_TRUE(workspace);
    std::vector<std::shared_ptr<RunningApplication>> activated;
    const Subscription subscription =
        workspace->observeActivation([&](const auto& application) { activated.push_back(application); });

    const auto editors = workspace->runningApplications("org.example.Editor");
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_FALSE(editors.front()->isActive());
    bool accepted = false;
    // `activate` runs between the two probes while the runner stands still, so a zero cost shows
    // that the request was queued and not sent.
    EXPECT_EQ(costOf(*workspace, *processes, [&] { accepted = editors.front()->activate(); }), QueryCost{})
        << "the request is handed to the workspace's queue";
    EXPECT_TRUE(accepted);
    // Pumping lets the runner send the request and then see the focus change that it caused.
    EXPECT_TRUE(queue.runUntil([&] { return !activated.empty(); }, patience));
    // No window manager runs here, so the activation itself has to move the input focus to the
    // editor's window.
    EXPECT_EQ(client.focusedWindow(), editor);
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
    // The editor's process is already running, but without a window and without a matching Exec
    // line nothing ties it to its entry.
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

    // The process is the same as before; it is the new window that makes it an application and
    // causes the launch notification.
    client.createWindow("org.example.Editor", "", editorProcess.pid());
    EXPECT_TRUE(queue.runUntil([&] { return contains(launched, "org.example.Editor"); }, patience));

    client.destroy(classy);
    // Reaping matters: a killed child stays in /proc as a zombie until its parent collects it.
    classyProcess.killAndReap();
    EXPECT_TRUE(queue.runUntil([&] { return !terminated.empty(); }, patience));
    ASSERT_FALSE(terminated.empty());
    EXPECT_EQ(terminated.front(), classyApplication.front());
    EXPECT_TRUE(classyApplication.front()->isTerminated());
    EXPECT_FALSE(contains(identitiesOf(workspace->runningApplications()), "example-classy"));

    // A windowless application quitting: its handle tells at once, the others learn of it from /proc
    // within half a second while someone watches terminations.
    tray.killAndReap();
    processes->processesChanged();
    // Nothing has been pumped since the kill, so this answer comes from the handle and not from a
    // new snapshot.
    EXPECT_TRUE(trays.front()->isTerminated());
    queue.advance(closeLook);
    // The classy application and the tray, one notification for each.
    ASSERT_EQ(terminated.size(), 2u);
    EXPECT_EQ(terminated.back(), trays.front());
}

TEST_F(X11WorkspaceDisplayTest, QueriesAskNeitherTheDisplayNorProcWhateverChanges) {
    const xcb_window_t editor = client.createWindow("org.example.Editor", "", editorProcess.pid());
    const xcb_window_t classy = client.createWindow("", std::string("c\0Classy", 8), classyProcess.pid());
    client.focus(editor);
    ChildProcess tray = startProcess(sleeper);
    const auto workspace = open();
    ASSERT_TRUE(workspace);
    // Observed as the clipboard monitor observes it.
    const Subscription activations = workspace->observeActivation([](const auto&) {});
    // Observing launches or terminations brings the look at the process table down to 500 ms,
    // which `settle` relies on below.
    const Subscription launches = workspace->observeLaunch([](const auto&) {});
    const Subscription terminations = workspace->observeTermination([](const auto&) {});
    const auto first = sample(*workspace);
    EXPECT_EQ(first.first, "org.example.Editor") << "known from the start";
    EXPECT_TRUE(contains(first.second, "example-classy"));
    EXPECT_TRUE(contains(first.second, "org.example.Tray"));
    EXPECT_EQ(costOf(*workspace, *processes, [&] { askEverything(*workspace); }), QueryCost{}) << "after opening";

    // Kept outside the steps because one lambda starts the process and another reads its
    // identifier.
    std::optional<ChildProcess> secondTray;
    struct Step {
        std::string name;
        std::function<void()> change;
        std::function<bool()> seen;
    };
    // Order matters. The client list holds just the editor, which drops the classy application
    // from the running ones although its window is still mapped; the last step then brings that
    // unlisted window to the front, and it must be reported all the same.
    const std::vector<Step> steps = {
        {"the focus moves", [&] { client.focus(classy); },
         [&] { return sample(*workspace).first == "example-classy"; }},
        {"a windowless application starts",
         [&] {
             secondTray = startProcess(sleeper);
             processes->processesChanged();
         },
         [&] { return runs(*workspace, "org.example.Tray", secondTray->pid()); }},
        {"a window manager lists its clients", [&] { client.setClientList({editor}); },
         [&] { return !contains(sample(*workspace).second, "example-classy"); }},
        {"the window manager names the window in front", [&] { client.setActiveWindow(editor); },
         [&] { return sample(*workspace).first == "org.example.Editor"; }},
        {"a window outside the client list comes to the front", [&] { client.setActiveWindow(classy); },
         [&] { return sample(*workspace).first == "example-classy"; }},
    };
    for (const Step& step : steps) {
        const auto before = sample(*workspace);
        step.change();
        // The server or the process table has changed by now, but the manual runner has not run. A
        // query that went to look for itself would show up in the cost here.
        EXPECT_EQ(costOf(*workspace, *processes, [&] { askEverything(*workspace); }), QueryCost{})
            << step.name << ", before the workspace's queue has seen it";
        // The comparison with the sample taken before the change shows that the old answer is
        // given unchanged, not a mixture of old and new.
        EXPECT_EQ(sample(*workspace), before) << step.name << ": the cache answers until the queue has seen it";
        EXPECT_TRUE(settle(step.seen)) << step.name;
        EXPECT_EQ(costOf(*workspace, *processes, [&] { askEverything(*workspace); }), QueryCost{})
            << step.name << ", once the workspace's queue has seen it";
    }
}

TEST_F(X11WorkspaceDisplayTest, LooksAtTheProcessesEveryTwoSecondsAndEveryHalfSecondWhileObserved) {
    const auto workspace = open();
    ASSERT_TRUE(workspace);
    // Lets the work left over from opening finish, so that the intervals below are measured from a
    // quiet state.
    queue.runUntilIdle();
    // The process is started before the change is signalled, so a look that follows the signal
    // finds it.
    const auto startTray = [&] {
        ChildProcess tray = startProcess(sleeper);
        processes->processesChanged();
        return tray;
    };

    const ChildProcess first = startTray();
    queue.advance(closeLook);
    EXPECT_FALSE(runs(*workspace, "org.example.Tray", first.pid())) << "nobody observes: seen within 2 s";
    queue.advance(looseLook - closeLook);
    EXPECT_TRUE(runs(*workspace, "org.example.Tray", first.pid()));

    std::vector<pid_t> launched;
    Subscription launches = workspace->observeLaunch(
        [&](const auto& application) { launched.push_back(application->processIdentifier()); });
    const ChildProcess second = startTray();
    // Subscribing has to shorten the interval at once. If the 2 s wait already under way were
    // kept, this advance of 500 ms would not reach the next look.
    queue.advance(closeLook);
    EXPECT_TRUE(runs(*workspace, "org.example.Tray", second.pid())) << "launches are observed: seen within 0.5 s";
    // The first tray was running before the observer was added and must not be announced to it.
    EXPECT_EQ(launched, std::vector<pid_t>{second.pid()});

    // Ending the subscription brings back the 2 s interval, which the third process checks in the
    // same two parts as the first.
    launches.reset();
    const ChildProcess third = startTray();
    queue.advance(closeLook);
    EXPECT_FALSE(runs(*workspace, "org.example.Tray", third.pid())) << "nobody observes any more";
    queue.advance(looseLook - closeLook);
    EXPECT_TRUE(runs(*workspace, "org.example.Tray", third.pid()));
}

TEST_F(X11WorkspaceDisplayTest, IdentitiesFollowTheDesktopEntriesOnceTheyAreKnown) {
    // The workspace may be asked before the entries are scanned; it catches up when they are.
    testing::TemporaryDirectory lateFolder;
    const auto lateCatalog = std::make_shared<DesktopEntryCatalog>(std::vector<fs::path>{lateFolder / "data"});
    // Forces the scan of a folder that does not exist yet, so the workspace starts with a catalog
    // that has been read and is empty.
    ASSERT_TRUE(lateCatalog->checkedIndex()->entries().empty());
    const xcb_window_t classy = client.createWindow("", std::string("c\0Classy", 8), classyProcess.pid());
    client.focus(classy);
    ChildProcess tray = startProcess(sleeper);
    const std::shared_ptr<Workspace> workspace = open(lateCatalog);
    ASSERT_TRUE(workspace);
    std::vector<std::string> launched;
    const Subscription launches = workspace->observeLaunch(
        [&](const auto& application) { launched.push_back(application->bundleIdentifier().value_or("?")); });
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier(), "Classy") << "the WM_CLASS class stands in while no entry is known";
    EXPECT_FALSE(contains(identitiesOf(workspace->runningApplications()), "org.example.Tray"));

    // The copied entries still name the program in `folder`, so the tray process started earlier
    // matches them without a restart.
    fs::copy(folder / "data", lateFolder / "data", fs::copy_options::recursive);
    lateCatalog->reload();
    // Both ways of recognition have to catch up after the reload: the window class for the classy
    // application and the program of the process for the tray.
    EXPECT_TRUE(queue.runUntil(
        [&] {
            const auto running = identitiesOf(workspace->runningApplications());
            return contains(running, "example-classy") && contains(running, "org.example.Tray");
        },
        patience));
    EXPECT_EQ(front->bundleIdentifier(), "example-classy") << "the handle callers hold follows";
    EXPECT_EQ(workspace->frontmostApplication(), front);
    // The tray was running all along; for observers it launches when an entry first gives it an
    // identity.
    EXPECT_TRUE(contains(launched, "org.example.Tray")) << "an application recognised late is announced";
}

TEST(X11WorkspaceStoppedServerDisplayTest, TheMainQueueAnswersFromTheCacheWhileTheServerIsStopped) {
    testing::XvfbServer server;  // a server of its own, to stop
    // Set before the client and the workspace are made, as both connect to $DISPLAY. It is
    // declared after the server, so the variable is put back before the server object goes.
    const testing::ScopedEnvironmentVariable display("DISPLAY", server.display());
    TestClient client;
    ASSERT_TRUE(client.connected());
    ChildProcess classyProcess = startProcess("/bin/sleep");
    client.focus(client.createWindow("", std::string("c\0Classy", 8), classyProcess.pid()));
    const testing::TemporaryDirectory folder;
    // The folder holds no entries, so the window class "Classy" serves as the identity.
    const auto catalog = std::make_shared<DesktopEntryCatalog>(std::vector<fs::path>{folder / "data"});
    const auto processes = std::make_shared<testing::CountingProcessTable>();
    ManualMainQueue queue;
    // A real queue follows the display: its thread is the one that waits for the stopped server.
    Result<std::shared_ptr<x11::X11Workspace>> opened = openX11Workspace(queue, catalog, processes, serialQueues());
    ASSERT_TRUE(opened.has_value()) << opened.error().description();
    std::shared_ptr<x11::X11Workspace> workspace = *std::move(opened);
    // Keeps the runner looking at the process table every half second, so the change signalled
    // below is noticed soon.
    const Subscription launches = workspace->observeLaunch([](const auto&) {});
    const std::shared_ptr<RunningApplication> front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier(), "Classy");
    const std::vector<std::string> running = identitiesOf(workspace->runningApplications());

    testing::StoppedProcess stoppedServer(server.pid(), patience);
    ASSERT_TRUE(stoppedServer.stopped());
    // The process table changes: the workspace's queue reads the windows again and waits for the
    // server. It posts nothing meanwhile, so the main queue has nothing to wake it.
    processes->processesChanged();
    // The runner has a thread of its own here, so the test waits in real time instead of pumping.
    // Once the change is seen, the runner is on its way to the stopped server.
    ASSERT_TRUE(testing::eventually([&] { return processes->changeSeen(); }, patience));

    std::shared_ptr<RunningApplication> frontWhileStopped;
    std::vector<std::string> runningWhileStopped;
    bool activationAccepted = false;
    bool answered = false;
    // The questions are asked from a task on the main queue, as the application would ask them.
    // The 100 ms are time of the manual queue and pass in the `advance` below.
    queue.postAfter(100ms, [&] {
        frontWhileStopped = workspace->frontmostApplication();
        runningWhileStopped = identitiesOf(workspace->runningApplications());
        activationAccepted = frontWhileStopped && frontWhileStopped->activate();
        answered = true;
    });
    queue.advance(100ms);
    EXPECT_TRUE(answered);
    // Compares handles and not identifiers: the cached object itself must come back.
    EXPECT_EQ(frontWhileStopped, front);
    EXPECT_EQ(runningWhileStopped, running);
    EXPECT_TRUE(activationAccepted) << "handed to the workspace's queue, not waited for";
    // Released while the server is still stopped, so the check that follows also covers a
    // destructor that would wait for the runner's pending request.
    workspace.reset();
    EXPECT_FALSE(stoppedServer.resumedByWatchdog()) << "the main thread waited for the stopped server";
}

TEST(X11WorkspaceOpenDisplayTest, FailsClearlyWithoutADisplay) {
    const std::string display = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":987", 1);
    ManualMainQueue queue;
    // Both results are held as `Workspace` so that one loop can check them: opening directly and
    // through the factory must fail in the same way.
    const Result<std::shared_ptr<Workspace>> workspace = openX11Workspace(queue);
    const Result<std::shared_ptr<Workspace>> throughFactory = openWorkspace(queue);
    ::setenv("DISPLAY", display.c_str(), 1);
    // The checks come after DISPLAY has been put back, because a failing ASSERT leaves the test at
    // once and would otherwise leave the wrong display to the tests after it.
    for (const auto& opened : {workspace, throughFactory}) {
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().domain, ErrorDomain::x11);
        // The message has to name the display that was tried, so that a wrong $DISPLAY can be
        // recognised from the error alone.
        EXPECT_NE(opened.error().description().find(":987"), std::string::npos);
    }
}

}  // namespace
}  // namespace corvale
