#pragma once

#include "CorvaleCore/platform/x11/X11ApplicationScan.h"
#include "CorvaleCore/platform/x11/X11RunningApplication.h"
#include "CorvaleCore/platform/x11/X11WorkspaceSnapshot.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvale::x11 {

class X11Workspace;

/// The running applications of the workspace's last snapshot, and the one handle of each
/// application, so that callers can compare the handles they get. It only turns snapshots into
/// handles: it asks neither the display nor /proc. Main thread.
class X11ApplicationTable {
public:
    explicit X11ApplicationTable(std::weak_ptr<X11Workspace> workspace);

    /// The handle of `key`: the one callers already hold, else a new one with `identity`, whose end
    /// `process` tells (nothing: the scans tell).
    [[nodiscard]] std::shared_ptr<X11RunningApplication> handle(const ApplicationKey& key,
                                                                const std::optional<std::string>& identity,
                                                                std::shared_ptr<const TrackedProcess> process);

    /// The running application of `key`, or nothing.
    [[nodiscard]] std::shared_ptr<X11RunningApplication> running(const ApplicationKey& key) const;

    /// Every running application, in key order.
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> running() const;

    struct Changes {
        std::vector<std::shared_ptr<RunningApplication>> launched;
        std::vector<std::shared_ptr<RunningApplication>> terminated;
    };

    /// Makes `scan` the running applications: handles take the scan's identity and windows, new ones
    /// the tracker `processes` has for them; those of applications that are gone are marked so and
    /// are not handed out again. Returns what launched and what terminated.
    Changes replace(const std::vector<ScannedApplication>& scan, const ProcessTrackers& processes);

private:
    const std::weak_ptr<X11Workspace> workspace_;
    std::map<ApplicationKey, std::shared_ptr<X11RunningApplication>> running_;
    std::map<ApplicationKey, std::weak_ptr<X11RunningApplication>> handles_;
};

/// The tracker `processes` has for `key`, or nothing.
[[nodiscard]] std::shared_ptr<const TrackedProcess> trackerOf(const ProcessTrackers& processes,
                                                              const ApplicationKey& key);

}  // namespace corvale::x11
