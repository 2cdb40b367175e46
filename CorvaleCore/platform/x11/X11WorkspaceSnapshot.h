#pragma once

#include "CorvaleCore/platform/TrackedProcess.h"
#include "CorvaleCore/platform/x11/X11ApplicationScan.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvale::x11 {

/// The trackers of the processes a snapshot names, by application. Opened on the workspace's runner
/// (which reads /proc to tie each to its process) and asked on the main thread only, which tells a
/// process's end from them without reading /proc. Processes whose end cannot be told so (no process
/// descriptor from the kernel) have none; their handles follow the scans instead.
using ProcessTrackers = std::map<ApplicationKey, std::shared_ptr<const TrackedProcess>>;

/// What the workspace's runner saw of the display and /proc at one moment. The runner hands each new
/// one to the main thread, which answers every query from the last one it received.
struct WorkspaceSnapshot {
    /// The application in front, with the window it is in front through; nothing when no window is.
    std::optional<ScannedWindow> front = std::nullopt;
    /// The running applications, in key order.
    std::vector<ScannedApplication> applications = {};
    /// The trackers of the applications above, the one in front included.
    ProcessTrackers processes = {};
};

}  // namespace corvale::x11
