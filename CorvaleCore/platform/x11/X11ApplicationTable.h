#pragma once

#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/platform/x11/X11ApplicationScan.h"
#include "CorvaleCore/platform/x11/X11RunningApplication.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvale::x11 {

class X11Workspace;

/// The running applications as of the last scan, and the one handle of each application, so that
/// callers can compare the handles they get. Main thread.
class X11ApplicationTable {
public:
    X11ApplicationTable(std::weak_ptr<X11Workspace> workspace, std::shared_ptr<const ProcessTable> processes);

    /// The handle of `key`: the one callers already hold, else a new one with `identity`.
    [[nodiscard]] std::shared_ptr<X11RunningApplication> handle(const ApplicationKey& key,
                                                                const std::optional<std::string>& identity);

    /// The running application of `key`, or nothing.
    [[nodiscard]] std::shared_ptr<X11RunningApplication> running(const ApplicationKey& key) const;

    /// Every running application, in key order.
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> running() const;

    struct Changes {
        std::vector<std::shared_ptr<RunningApplication>> launched;
        std::vector<std::shared_ptr<RunningApplication>> terminated;
    };

    /// Makes `scan` the running applications: handles take the scan's identity and windows; those
    /// of applications that are gone are marked so and are not handed out again. Returns what
    /// launched and what terminated.
    Changes replace(const std::vector<ScannedApplication>& scan);

private:
    const std::weak_ptr<X11Workspace> workspace_;
    const std::shared_ptr<const ProcessTable> processes_;
    std::map<ApplicationKey, std::shared_ptr<X11RunningApplication>> running_;
    std::map<ApplicationKey, std::weak_ptr<X11RunningApplication>> handles_;
};

}  // namespace corvale::x11
