#pragma once

#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11WindowTree.h"
#include "CorvaleCore/platform/x11/X11WorkspaceReader.h"
#include "CorvaleCore/platform/x11/X11WorkspaceSnapshot.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvale::x11 {

/// What one event means for the workspace.
struct WorkspaceEventEffect {
    bool frontMayHaveChanged = false;
    bool applicationsMayHaveChanged = false;
    /// A new top-level window, whose focus changes must be watched (nothing else reports them).
    xcb_window_t newTopLevel = XCB_WINDOW_NONE;

    bool operator==(const WorkspaceEventEffect&) const = default;
};

/// Classifies an event of the watcher's connection. `frontWindow` is the client window in front,
/// whose identity properties are watched.
[[nodiscard]] WorkspaceEventEffect workspaceEventEffect(const xcb_generic_event_t& event, xcb_window_t root,
                                                        const WorkspaceAtoms& atoms, xcb_window_t frontWindow);

/// Follows the display and the process table for the workspace on a task runner of its own
/// (".workspace"), which owns the workspace's X connection and does all its X and /proc work:
///  - it reads the connection whenever it is readable: the root window's property, structure and
///    focus events, the focus of every top-level window and the identity properties of the client
///    window in front;
///  - it looks at the process table's stamp (one `stat` and one small read in /proc) every 0.5 s
///    while someone wants to learn of processes soon, else every 2 s, and at the same time whether
///    the machine woke from sleep;
///  - a new index of the desktop entries may change every identity;
///  - after a change it reads again what the change may have made wrong (the application in front,
///    or the running applications: windows, desktop-entry identities, processes) and hands the
///    result to `Handlers::changed` when it differs from the last one.
///
/// One connection serves both the events and the questions. The server answers and reports in the
/// order of the requests, so a property read after its window's events were selected misses no
/// later change; XCB keeps the events that arrive while it waits for a reply, and since the
/// descriptor no longer announces those, the watcher takes them before it waits for it again.
///
/// The handlers are called on the runner. Submitting to the runner is thread-safe, so the public
/// calls may come from any thread. Destroying the watcher (any thread but the runner's) ends the
/// watching without waiting for a display that does not answer.
class X11WorkspaceWatcher {
public:
    struct Handlers {
        /// A snapshot that differs from the one before.
        std::function<void(WorkspaceSnapshot)> changed;
        /// The machine woke from sleep.
        std::function<void()> woke;
    };

    struct Started;

    /// Takes over `connection` and, on the calling thread, selects the events on it (so that every
    /// change from then on is seen) and takes the first snapshot, so that whoever opens the workspace
    /// knows it at once; then makes its runner with `runners` and watches there.
    [[nodiscard]] static Started start(std::unique_ptr<X11Connection> connection,
                                       std::shared_ptr<DesktopEntryCatalog> catalog,
                                       std::shared_ptr<const ProcessTable> processes, const TaskRunnerFactory& runners,
                                       Handlers handlers);

    ~X11WorkspaceWatcher();
    X11WorkspaceWatcher(const X11WorkspaceWatcher&) = delete;
    X11WorkspaceWatcher& operator=(const X11WorkspaceWatcher&) = delete;

    /// Whether process starts and ends should be noticed within 0.5 s rather than 2 s.
    void setWatchesProcessesClosely(bool closely);

    /// Has the runner ask for `window` to come to the front; what comes of it is seen as any change.
    void activate(xcb_window_t window);

    /// The connection, for tests that count the requests sent on it. Nobody else may use it.
    [[nodiscard]] xcb_connection_t* connection() const { return connection_->get(); }

private:
    X11WorkspaceWatcher(std::unique_ptr<X11Connection> connection, std::shared_ptr<DesktopEntryCatalog> catalog,
                        std::shared_ptr<const ProcessTable> processes, Handlers handlers);

    // The opening thread, then the runner.
    void selectEvents();
    void selectWindowEvents(xcb_window_t window, std::uint32_t mask);
    void takeEvents();
    void refresh();
    void followFrontWindow(xcb_window_t window);
    [[nodiscard]] WorkspaceSnapshot snapshot();
    void begin(const TaskRunnerFactory& runners);

    // The runner.
    /// Whether nothing is watched any more: the connection broke, or the watcher is closing.
    [[nodiscard]] bool stopped() const;
    void readEvents();
    void waitForEvents();
    void update();
    void scheduleProcessLook();
    void lookAtProcesses();

    const std::unique_ptr<X11Connection> connection_;
    const std::shared_ptr<DesktopEntryCatalog> catalog_;
    const std::shared_ptr<const ProcessTable> processes_;
    const Handlers handlers_;
    const WorkspaceAtoms atoms_;

    // The opening thread, then the runner.
    X11WorkspaceReader reader_;
    xcb_window_t frontWindow_ = XCB_WINDOW_NONE;  // the window whose identity properties are watched
    bool frontStale_ = true;
    bool applicationsStale_ = true;
    bool changed_ = false;  // since the last snapshot
    std::optional<ScannedWindow> front_;
    std::vector<ScannedApplication> applications_;
    ProcessTableStamp processStamp_;
    double suspendedSeconds_ = 0;
    Duration processesSeen_{0};  // on the runner's clock
    bool closely_ = false;
    std::uint64_t processLook_ = 0;  // the look that is scheduled; earlier ones do nothing
    bool lost_ = false;              // the connection broke: nothing is watched any more
    Subscription wait_;

    // Set by the thread that destroys the watcher.
    std::atomic<bool> closing_ = false;
    Subscription catalogChanges_;
    // Last, so that it stops first, while everything its tasks use is still there.
    std::unique_ptr<TaskRunner> runner_;
};

struct X11WorkspaceWatcher::Started {
    std::unique_ptr<X11WorkspaceWatcher> watcher;
    /// What the display and /proc showed once the events were selected.
    WorkspaceSnapshot snapshot;
};

}  // namespace corvale::x11
