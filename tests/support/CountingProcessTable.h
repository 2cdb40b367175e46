#pragma once

#include "CorvaleCore/platform/ProcessTable.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace corvale::testing {

/// The process table of /proc, counting every read, with a stamp that the test moves instead of the
/// real one: the machine's other processes come and go at any time, and the test decides when a
/// watcher sees the table change. Usable from any thread.
class CountingProcessTable final : public ProcessTable {
public:
    [[nodiscard]] std::vector<pid_t> currentUserProcesses() const override;
    [[nodiscard]] std::optional<std::uint64_t> startTime(pid_t pid) const override;
    [[nodiscard]] ProcessExecutables executables(pid_t pid) const override;
    [[nodiscard]] std::optional<std::filesystem::path> executableLink(pid_t pid) const override;
    [[nodiscard]] ProcessTableStamp stamp() const override;

    /// Processes started or ended: the next look at the stamp sees a change.
    void processesChanged() { ++stamp_; }

    /// Whether the stamp was looked at since the last change.
    [[nodiscard]] bool changeSeen() const { return stampSeen_ == stamp_; }

    /// The reads so far, looks at the stamp included.
    [[nodiscard]] int reads() const { return reads_; }

private:
    mutable std::atomic<int> reads_ = 0;
    std::atomic<std::uint64_t> stamp_ = 1;
    mutable std::atomic<std::uint64_t> stampSeen_ = 0;
};

}  // namespace corvale::testing
