#pragma once

#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/platform/xdg/ApplicationIdentityResolver.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvale {

/// Finds the running applications that /proc shows: the current user's processes whose executable
/// is the `Exec` program of a desktop entry. This catches applications without a window (a password
/// manager in the tray). A scan costs one `stat` and one `readlink` per process: what it learned of
/// a process is kept as long as its executable link stays the same, and dropped when the desktop
/// entries change. Used by one thread at a time (the workspace's runner).
class ProcessIdentityScanner {
public:
    struct Match {
        pid_t pid = 0;
        std::string identity;

        bool operator==(const Match&) const = default;
    };

    explicit ProcessIdentityScanner(std::shared_ptr<const ProcessTable> processes);

    /// The matching processes in ascending process-identifier order.
    [[nodiscard]] std::vector<Match> scan(const std::shared_ptr<const DesktopEntryIndex>& index);

private:
    struct Known {
        std::filesystem::path executable;
        std::optional<std::string> identity;
    };

    const std::shared_ptr<const ProcessTable> processes_;
    std::shared_ptr<const DesktopEntryIndex> index_;
    std::unordered_map<pid_t, Known> known_;
};

}  // namespace corvale
