#pragma once

#include "CorvaleCore/platform/ProcessIdentityScanner.h"
#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/platform/x11/X11ApplicationScan.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11WindowTree.h"
#include "CorvaleCore/platform/x11/X11WorkspaceSnapshot.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvale::x11 {

/// Reads which application is in front and which run: the windows of the display and what each
/// tells of its application, the processes of desktop-entry programs in /proc, with the identities
/// of the desktop entries. Every call asks the server and /proc. Belongs to the thread that owns the
/// connection: the workspace's runner, and the opening thread before the runner starts.
class X11WorkspaceReader {
public:
    X11WorkspaceReader(X11Connection& connection, const WorkspaceAtoms& atoms,
                       std::shared_ptr<const ProcessTable> processes);

    [[nodiscard]] X11WindowTree& tree() { return tree_; }

    /// The application that `window` belongs to.
    [[nodiscard]] ScannedWindow readWindow(xcb_window_t window, const DesktopEntryIndex& index);

    /// The running applications: the application windows grouped by application, and the processes
    /// of desktop-entry programs that no window names.
    [[nodiscard]] std::vector<ScannedApplication> readApplications(
        const std::shared_ptr<const DesktopEntryIndex>& index);

    /// The trackers of the processes of `front` and `applications`. Each process is tied to its
    /// tracker once: those of the previous call are kept, those no longer named are dropped.
    [[nodiscard]] ProcessTrackers track(const std::optional<ScannedWindow>& front,
                                        const std::vector<ScannedApplication>& applications);

private:
    [[nodiscard]] ScannedWindow describe(const WindowFacts& facts, const DesktopEntryIndex& index) const;
    [[nodiscard]] std::shared_ptr<const TrackedProcess> trackerFor(const ApplicationKey& key) const;

    const std::shared_ptr<const ProcessTable> processes_;
    X11WindowTree tree_;
    ProcessIdentityScanner scanner_;
    ProcessTrackers trackers_;
};

}  // namespace corvale::x11
