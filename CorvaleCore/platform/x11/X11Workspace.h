#pragma once

#include "CorvaleCore/platform/ProcessIdentityScanner.h"
#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/platform/x11/X11ApplicationTable.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11WindowTree.h"
#include "CorvaleCore/platform/x11/X11WorkspaceWatcher.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/runtime/Result.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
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
/// given), `processes` the process table (/proc when not given). Fails when the display cannot be
/// reached.
[[nodiscard]] Result<std::shared_ptr<x11::X11Workspace>> openX11Workspace(
    MainQueue& mainQueue, std::shared_ptr<DesktopEntryCatalog> catalog = nullptr,
    std::shared_ptr<const ProcessTable> processes = nullptr);

namespace x11 {

/// The workspace of one X display. The main thread asks the display over a connection of its own,
/// but only when something changed: it keeps the application in front and the running applications
/// it last computed, and recomputes one only when the watcher (`X11WorkspaceWatcher`, a thread with a
/// second connection) or the desktop-entry catalogue has advanced its generation since. A query
/// while nothing changes therefore sends no X request and reads nothing in /proc. The running list
/// is trusted only while someone observes launches or terminations (the watcher then looks at the
/// process table every 0.5 s); without such observers each query rescans, as it must to see
/// applications without windows. Main thread, except where said.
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
    [[nodiscard]] bool isFront(const ApplicationKey& key);

    /// Asks for `application` to come to the front through its newest window.
    bool activate(const X11RunningApplication& application);

    /// The connection of the main thread's queries. Tests count the requests sent on it.
    [[nodiscard]] xcb_connection_t* queryConnection() const { return query_->get(); }

private:
    friend Result<std::shared_ptr<X11Workspace>> corvale::openX11Workspace(MainQueue&,
                                                                           std::shared_ptr<DesktopEntryCatalog>,
                                                                           std::shared_ptr<const ProcessTable>);

    X11Workspace(MainQueue& mainQueue, std::shared_ptr<DesktopEntryCatalog> catalog,
                 std::shared_ptr<const ProcessTable> processes, std::unique_ptr<X11Connection> query);
    [[nodiscard]] Result<void> start();

    [[nodiscard]] std::shared_ptr<X11RunningApplication> currentFront();
    [[nodiscard]] std::shared_ptr<X11RunningApplication> computeFront();
    [[nodiscard]] bool applicationsAreCurrent() const;
    void refreshApplications(bool announce);
    [[nodiscard]] ScannedWindow describe(const WindowFacts& facts, const DesktopEntryIndex& index) const;
    void frontMayHaveChanged();
    void applicationsMayHaveChanged();
    void lifecycleObserverAdded();
    void lifecycleObserverEnded();
    [[nodiscard]] Subscription countedLifecycle(Subscription subscription);

    // Any thread: has the main thread look at what changed, once for any number of changes.
    void postFrontCheck();
    void postApplicationsCheck();

    MainQueue& mainQueue_;
    const std::shared_ptr<DesktopEntryCatalog> catalog_;
    const std::shared_ptr<const ProcessTable> processes_;
    const std::unique_ptr<X11Connection> query_;
    const std::shared_ptr<WorkspaceGenerations> generations_;
    X11WindowTree tree_;

    // Main thread.
    ProcessIdentityScanner scanner_;
    std::unique_ptr<X11ApplicationTable> table_;
    std::shared_ptr<X11RunningApplication> front_;
    std::optional<std::uint64_t> frontGeneration_;         // of `front_`
    std::optional<std::uint64_t> applicationsGeneration_;  // of the table's running applications
    std::optional<ApplicationKey> notifiedFront_;
    int lifecycleObservers_ = 0;
    ObserverList<std::shared_ptr<RunningApplication>> activation_;
    ObserverList<std::shared_ptr<RunningApplication>> launch_;
    ObserverList<std::shared_ptr<RunningApplication>> termination_;
    ObserverList<> wake_;

    // Shared with the watcher and the catalogue's queue. Declared last, so that both stop before
    // anything they use goes away.
    std::atomic<bool> frontCheckPending_ = false;
    std::atomic<bool> applicationsCheckPending_ = false;
    Subscription catalogChanges_;
    std::unique_ptr<X11WorkspaceWatcher> watcher_;
};

}  // namespace x11
}  // namespace corvale
