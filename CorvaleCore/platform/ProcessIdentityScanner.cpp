/*
 * Matches the current user's processes to desktop entries and keeps each answer in `known_` for
 * the next scan. A scan moves the answers still valid into a new map, resolves the rest, and then
 * replaces the old map, which forgets ended processes.
 */
#include "CorvaleCore/platform/ProcessIdentityScanner.h"

#include "CorvaleCore/platform/ProcessTable.h"

#include <algorithm>

namespace corvale {

ProcessIdentityScanner::ProcessIdentityScanner(std::shared_ptr<const ProcessTable> processes)
    : processes_(std::move(processes)) {}

std::vector<ProcessIdentityScanner::Match> ProcessIdentityScanner::scan(
    const std::shared_ptr<const DesktopEntryIndex>& index) {
    // Answers hold only for the index they were resolved against. Pointers are compared, so a new
    // index object clears them even when its entries are equal.
    if (index != index_) {
        known_.clear();
        index_ = index;
    }
    std::vector<pid_t> pids = processes_->currentUserProcesses();
    std::ranges::sort(pids);
    std::unordered_map<pid_t, Known> current;
    std::vector<Match> matches;
    for (const pid_t pid : pids) {
        std::optional<std::filesystem::path> executable = processes_->executableLink(pid);
        if (!executable) continue;  // a kernel thread, or already gone
        auto found = known_.find(pid);
        // The link changes when the process executes another program (a wrapper script handing over).
        Known known = (found != known_.end() && found->second.executable == *executable)
                          ? std::move(found->second)
                          : Known{*executable, resolveProcessIdentity(*index, processes_->executables(pid))};
        if (known.identity) matches.push_back({pid, *known.identity});
        // Processes without an identity are kept too, or each scan would resolve them again.
        current.emplace(pid, std::move(known));
    }
    known_ = std::move(current);
    return matches;
}

}  // namespace corvale
