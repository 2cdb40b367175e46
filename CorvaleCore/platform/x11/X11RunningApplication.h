#pragma once

#include "CorvaleCore/platform/TrackedProcess.h"
#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/platform/x11/X11ApplicationScan.h"

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvale::x11 {

class X11Workspace;

/// A running application of the X11 workspace: the handle callers keep. Whether it ended is told by
/// the tracker of its process when the workspace's runner gave one (without reading /proc), else by
/// the last scan; whether it is in front, by the workspace's last snapshot. Main thread.
class X11RunningApplication final : public RunningApplication {
public:
    X11RunningApplication(ApplicationKey key, std::optional<std::string> identity,
                          std::shared_ptr<const TrackedProcess> process, std::weak_ptr<X11Workspace> workspace);

    /// The identity; it follows the desktop entries, so it may change once they are known.
    [[nodiscard]] std::optional<std::string> bundleIdentifier() const override { return identity_; }
    [[nodiscard]] pid_t processIdentifier() const override { return key_.pid; }
    [[nodiscard]] bool isTerminated() const override;
    [[nodiscard]] bool isActive() const override;
    /// Hands the request to the workspace's runner; false without a window to bring forward.
    bool activate() override;

    [[nodiscard]] const ApplicationKey& key() const { return key_; }
    /// Its windows in client-list order, newest or raised last, as of the last scan.
    [[nodiscard]] const std::vector<xcb_window_t>& windows() const { return windows_; }

private:
    friend class X11ApplicationTable;

    const ApplicationKey key_;
    std::optional<std::string> identity_;
    const std::shared_ptr<const TrackedProcess> process_;
    const std::weak_ptr<X11Workspace> workspace_;
    std::vector<xcb_window_t> windows_;
    bool gone_ = false;
};

}  // namespace corvale::x11
