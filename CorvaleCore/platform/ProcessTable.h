#pragma once

#include "CorvaleCore/platform/xdg/ApplicationIdentityResolver.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace corvale {

/// What /proc tells about processes. Plain functions over a /proc folder (another one in tests);
/// callable from any thread.
namespace ProcessTable {

inline const std::filesystem::path kProcRoot = "/proc";

/// The processes whose real user is the current one. Cheap: one `stat` per process.
[[nodiscard]] std::vector<pid_t> currentUserProcesses(const std::filesystem::path& procRoot = kProcRoot);

/// The start time of a process in clock ticks since boot, which together with the process
/// identifier names one process even after the identifier is reused. Nothing once it has ended, also while it waits as
/// a zombie.
[[nodiscard]] std::optional<std::uint64_t> startTime(pid_t pid, const std::filesystem::path& procRoot = kProcRoot);

/// Its executable (/proc/PID/exe, without the " (deleted)" mark of an upgraded program) and the
/// program of its first command-line argument. Empty for processes of other users and kernel threads.
[[nodiscard]] ProcessExecutables executables(pid_t pid, const std::filesystem::path& procRoot = kProcRoot);

}  // namespace ProcessTable

}  // namespace corvale
