#pragma once

#include "CorvaleCore/platform/xdg/ApplicationIdentityResolver.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace corvale {

/// A stamp of the process table that changes whenever a process starts or ends: the number of
/// processes (the link count of the /proc folder) and the newest process identifier (the last field
/// of /proc/loadavg), so that one process ending while another starts changes it too.
struct ProcessTableStamp {
    std::uint64_t processCount = 0;
    pid_t newestProcess = 0;

    bool operator==(const ProcessTableStamp&) const = default;
};

/// What /proc tells about processes. Reads a /proc folder (another one in tests) and keeps no state,
/// so it may be used from any thread. Its reads are virtual so that a test can watch which ones a
/// caller makes.
class ProcessTable {
public:
    explicit ProcessTable(std::filesystem::path procRoot = "/proc");
    virtual ~ProcessTable() = default;

    [[nodiscard]] const std::filesystem::path& root() const { return procRoot_; }

    /// The processes whose real user is the current one. Cheap: one `stat` per process.
    [[nodiscard]] virtual std::vector<pid_t> currentUserProcesses() const;

    /// The start time of a process in clock ticks since boot, which together with the process
    /// identifier names one process even after the identifier is reused. Nothing once it has ended,
    /// also while it waits as a zombie.
    [[nodiscard]] virtual std::optional<std::uint64_t> startTime(pid_t pid) const;

    /// Its executable (/proc/PID/exe, without the " (deleted)" mark of an upgraded program) and the
    /// program of its first command-line argument. Empty for processes of other users and kernel
    /// threads.
    [[nodiscard]] virtual ProcessExecutables executables(pid_t pid) const;

    /// The /proc/PID/exe link as the kernel gives it. Nothing for kernel threads, processes of other
    /// users and ended ones.
    [[nodiscard]] virtual std::optional<std::filesystem::path> executableLink(pid_t pid) const;

    /// The stamp of the table now: one `stat` and one small read.
    [[nodiscard]] virtual ProcessTableStamp stamp() const;

private:
    std::filesystem::path procRoot_;
};

/// The executable of this process (/proc/self/exe), without the " (deleted)" mark that an upgrade in
/// place leaves: the path it was started from. Empty when /proc does not tell.
[[nodiscard]] std::filesystem::path currentExecutable();

}  // namespace corvale
