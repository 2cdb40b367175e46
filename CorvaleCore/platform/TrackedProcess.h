#pragma once

#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace corvale {

/// One process, told apart from a later one that reuses its identifier, that says whether it has
/// ended without reading /proc each time: it holds a process descriptor (pidfd), which the kernel
/// makes readable when the process ends (a zombie has ended). Where the kernel gives none, it
/// compares the start time in /proc instead. Used by one thread at a time.
class TrackedProcess {
public:
    /// Tracks `pid` as long as it is the process that started at `startTime` (clock ticks since
    /// boot; 0, unknown, counts as ended). Reads its start time once to tie the descriptor to it.
    TrackedProcess(pid_t pid, std::uint64_t startTime, std::shared_ptr<const ProcessTable> processes);

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] std::uint64_t startTime() const { return startTime_; }

    /// Whether the process has ended. Once true, stays true.
    [[nodiscard]] bool hasEnded() const;

    /// Whether `hasEnded` answers without reading /proc: the kernel gave a process descriptor, or the
    /// end is known already.
    [[nodiscard]] bool tellsEndWithoutProc() const { return ended_ || static_cast<bool>(descriptor_); }

private:
    pid_t pid_;
    std::uint64_t startTime_;
    std::shared_ptr<const ProcessTable> processes_;
    FileDescriptor descriptor_;
    mutable bool ended_ = false;
};

}  // namespace corvale
