/*
 * Adds one to a common counter on each read and leaves the answer to the real table, except for
 * the stamp, which comes from a number the test moves.
 */
#include "tests/support/CountingProcessTable.h"

namespace corvale::testing {

std::vector<pid_t> CountingProcessTable::currentUserProcesses() const {
    ++reads_;
    return ProcessTable::currentUserProcesses();
}

std::optional<std::uint64_t> CountingProcessTable::startTime(pid_t pid) const {
    ++reads_;
    return ProcessTable::startTime(pid);
}

ProcessExecutables CountingProcessTable::executables(pid_t pid) const {
    ++reads_;
    return ProcessTable::executables(pid);
}

std::optional<std::filesystem::path> CountingProcessTable::executableLink(pid_t pid) const {
    ++reads_;
    return ProcessTable::executableLink(pid);
}

ProcessTableStamp CountingProcessTable::stamp() const {
    ++reads_;
    // Keeps the value itself, not a flag, so a change that arrives right after the load still
    // counts as unseen.
    stampSeen_ = stamp_.load();
    return {stampSeen_.load(), 1};
}

}  // namespace corvale::testing
