#pragma once

#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/platform/x11/X11ApplicationTable.h"
#include "CorvaleCore/platform/x11/X11WorkspaceSnapshot.h"
#include "CorvaleCore/platform/x11/X11WorkspaceWatcher.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace corvale {

namespace x11 {
class X11Workspace;
}

/// Opens the workspace of the X display named by $DISPLAY, the one the application and the clipboard
/// monitor use. Upper layers open it through `openWorkspace`. The workspace follows the EWMH
/// properties a window manager keeps on the root window (`_NET_ACTIVE_WINDOW`, `_NET_CLIENT_LIST`)
/// and, without a window manager, the input focus and the mapped top-level windows; it adds the
/// processes of desktop-entry programs from /proc, so that an application without a window counts as
/// running. It delivers its notifications on `mainQueue`, which must outlive it; everything else is
/// called on the main thread. `catalog` supplies the desktop entries (the XDG data folders when not
/// given), `processes` the process table (/proc when not given), `runners` the queue that follows
/// the display (".workspace"; tests pass manual ones).
///
/// Opening waits for the display on the calling thread: it connects (and fails when the display
/// cannot be reached), selects the events and takes the first snapshot, a few round trips and one
/// scan of /proc. So no caller ever sees the empty state of a workspace not looked at yet: the
/// capture's ignore rules see an ignored application that was in front or running before. Afterwards
/// the calling thread never waits for the display again.
[[nodiscard]] Result<std::shared_ptr<x11::X11Workspace>> openX11Workspace(
    MainQueue& mainQueue, std::shared_ptr<DesktopEntryCatalog> catalog = nullptr,
    std::shared_ptr<const ProcessTable> processes = nullptr, const TaskRunnerFactory& runners = serialQueues());

namespace x11 {

/// The workspace of one X display, answered from a cache. Its watcher (`X11WorkspaceWatcher`) owns
/// the X connection and does all the work with the display and /proc on a runner of its own; each
/// time what it sees changes, it posts a snapshot to the main queue. The main thread keeps the last
/// snapshot, its handles in an `X11ApplicationTable`, and answers every query from them: a query
/// sends no X request, reads nothing in /proc and never waits.
///
/// The answers lag the display by the time a snapshot takes to reach the main queue: the application
/// in front is seen once the runner has read the event and the main queue has run the snapshot's
/// task; applications without windows once the process table's stamp was looked at (every 0.5 s
/// while someone observes launches or terminations, else every 2 s). Notifications go out when a
/// snapshot is taken in, never inside a caller's query: activation when the application in front
/// changes, launches and terminations from the changes of the running applications.
///
/// Main thread.
class X11Workspace final : public Workspace, public std::enable_shared_from_this<X11Workspace> {
public:
    ~X11Workspace() override;

    [[nodiscard]] std::shared_ptr<RunningApplication> frontmostApplication() override;
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> runningApplications() override;
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        std::string_view bundleIdentifier) override;
    [[nodiscard]] Subscription observeActivation(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeLaunch(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeTermination(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeWake(std::function<void()> observer) override;

    /// Whether the application of `key` is the one in front.
    [[nodiscard]] bool isFront(const ApplicationKey& key) const;

    /// Hands the runner the request to bring `application` to the front through its newest window.
    /// False when it has ended or has no window; the activation notification follows the change.
    bool activate(const X11RunningApplication& application);

    /// The X connection the runner works on, for tests that count the requests sent on it.
    [[nodiscard]] xcb_connection_t* watcherConnection() const { return watcher_->connection(); }

private:
    friend Result<std::shared_ptr<X11Workspace>> corvale::openX11Workspace(MainQueue&,
                                                                           std::shared_ptr<DesktopEntryCatalog>,
                                                                           std::shared_ptr<const ProcessTable>,
                                                                           const TaskRunnerFactory&);

    explicit X11Workspace(MainQueue& mainQueue);
    void start(std::unique_ptr<X11Connection> connection, std::shared_ptr<DesktopEntryCatalog> catalog,
               std::shared_ptr<const ProcessTable> processes, const TaskRunnerFactory& runners);
    void takeIn(const WorkspaceSnapshot& snapshot, bool announce);
    [[nodiscard]] Subscription countedLifecycle(Subscription subscription);

    MainQueue& mainQueue_;
    std::unique_ptr<X11ApplicationTable> table_;  // made once the handles can refer to the workspace
    std::shared_ptr<X11RunningApplication> front_;
    std::optional<ApplicationKey> notifiedFront_;
    int lifecycleObservers_ = 0;
    ObserverList<std::shared_ptr<RunningApplication>> activation_;
    ObserverList<std::shared_ptr<RunningApplication>> launch_;
    ObserverList<std::shared_ptr<RunningApplication>> termination_;
    ObserverList<> wake_;
    // Last, so that it stops first.
    std::unique_ptr<X11WorkspaceWatcher> watcher_;
};

}  // namespace x11
}  // namespace corvale
