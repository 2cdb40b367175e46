/*
 * Keeps the applications of the latest scan and gives callers one stable handle for each. A scan
 * enters through replace, which finds or creates handles, writes the new identity and windows into
 * them, and compares old keys with new ones to report changes. Two maps share the work: running_
 * owns the current handles, while handles_ refers to them weakly, so it finds a handle that a
 * caller still holds without keeping it alive.
 */
#include "CorvaleCore/platform/x11/X11ApplicationTable.h"

#include <algorithm>

namespace corvale::x11 {

std::shared_ptr<const TrackedProcess> trackerOf(const ProcessTrackers& processes, const ApplicationKey& key) {
    const auto found = processes.find(key);
    return found == processes.end() ? nullptr : found->second;
}

X11ApplicationTable::X11ApplicationTable(std::weak_ptr<X11Workspace> workspace) : workspace_(std::move(workspace)) {}

std::shared_ptr<X11RunningApplication> X11ApplicationTable::handle(const ApplicationKey& key,
                                                                   const std::optional<std::string>& identity,
                                                                   std::shared_ptr<const TrackedProcess> process) {
    // A living handle is returned as it is and the other two arguments are ignored, so a tracker
    // reaches an application only when its handle is created.
    if (const auto found = handles_.find(key); found != handles_.end()) {
        if (auto existing = found->second.lock()) return existing;
    }
    // Dead entries are dropped whenever a new handle is made, which keeps the map from growing
    // with applications nobody refers to any more.
    std::erase_if(handles_, [](const auto& entry) { return entry.second.expired(); });
    auto application = std::make_shared<X11RunningApplication>(key, identity, std::move(process), workspace_);
    handles_[key] = application;
    return application;
}

std::shared_ptr<X11RunningApplication> X11ApplicationTable::running(const ApplicationKey& key) const {
    const auto found = running_.find(key);
    return found == running_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<RunningApplication>> X11ApplicationTable::running() const {
    std::vector<std::shared_ptr<RunningApplication>> applications;
    applications.reserve(running_.size());
    for (const auto& [key, application] : running_)
        applications.push_back(application);
    return applications;
}

X11ApplicationTable::Changes X11ApplicationTable::replace(const std::vector<ScannedApplication>& scan,
                                                          const ProcessTrackers& processes) {
    std::vector<ApplicationKey> before;
    before.reserve(running_.size());
    for (const auto& [key, application] : running_)
        before.push_back(key);
    std::vector<ApplicationKey> after;
    after.reserve(scan.size());
    std::map<ApplicationKey, std::shared_ptr<X11RunningApplication>> current;
    for (const ScannedApplication& scanned : scan) {
        auto application = handle(scanned.key, scanned.identity, trackerOf(processes, scanned.key));
        // Written for old and new handles alike, so a handle a caller already holds shows the
        // identity and windows of this scan.
        application->identity_ = scanned.identity;
        application->windows_ = scanned.windows;
        after.push_back(scanned.key);
        current.emplace(scanned.key, std::move(application));
    }
    const ScanDifference difference = differenceBetweenScans(before, after);
    Changes changes;
    for (const ApplicationKey& key : difference.launched)
        changes.launched.push_back(current.at(key));
    // These keys come from running_, which still holds the previous scan, so the lookup cannot
    // fail. That is why running_ is replaced only after this loop; the handles in the returned
    // changes outlive it as shared pointers.
    for (const ApplicationKey& key : difference.terminated) {
        const std::shared_ptr<X11RunningApplication>& application = running_.at(key);
        application->gone_ = true;
        application->windows_.clear();
        // A gone handle stays gone: should the same key come back, it is a new application.
        handles_.erase(key);
        changes.terminated.push_back(application);
    }
    running_ = std::move(current);
    return changes;
}

}  // namespace corvale::x11
