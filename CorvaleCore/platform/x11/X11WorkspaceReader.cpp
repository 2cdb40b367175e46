/*
 * Turns the windows of the display and the processes in /proc into scanned applications. Window
 * facts pass through describe, which resolves an identity and picks the key; readApplications
 * joins these windows with the processes the scanner matched. The resulting keys go to track,
 * which carries its trackers over from call to call.
 */
#include "CorvaleCore/platform/x11/X11WorkspaceReader.h"

#include <unistd.h>

#include <array>
#include <map>

namespace corvale::x11 {
namespace {

std::string hostName() {
    std::array<char, 256> name{};
    // The last byte stays zero, so a name cut short still ends. A failure gives an empty name.
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

}  // namespace

X11WorkspaceReader::X11WorkspaceReader(X11Connection& connection, const WorkspaceAtoms& atoms,
                                       std::shared_ptr<const ProcessTable> processes)
    : processes_(std::move(processes)), tree_(connection, atoms, hostName()), scanner_(processes_) {}

ScannedWindow X11WorkspaceReader::readWindow(xcb_window_t window, const DesktopEntryIndex& index) {
    return describe(tree_.readFacts({window}).front(), index);
}

std::vector<ScannedApplication> X11WorkspaceReader::readApplications(
    const std::shared_ptr<const DesktopEntryIndex>& index) {
    std::vector<ScannedWindow> windows;
    for (const WindowFacts& facts : tree_.readFacts(tree_.clientWindows()))
        windows.push_back(describe(facts, *index));
    std::vector<ScannedProcess> processes;
    for (const ProcessIdentityScanner::Match& match : scanner_.scan(index)) {
        // A process may end after the scan matched it; without a start time it is left out.
        if (const std::optional<std::uint64_t> startTime = processes_->startTime(match.pid)) {
            processes.push_back({{match.pid, *startTime, {}}, match.identity});
        }
    }
    return applicationsOfScan(windows, processes);
}

ScannedWindow X11WorkspaceReader::describe(const WindowFacts& facts, const DesktopEntryIndex& index) const {
    const ProcessExecutables executables = facts.pid > 0 ? processes_->executables(facts.pid) : ProcessExecutables{};
    std::optional<std::string> identity = resolveApplicationIdentity(index, facts.hints, executables);
    if (facts.pid > 0) {
        return {facts.window, {facts.pid, processes_->startTime(facts.pid).value_or(0), {}}, std::move(identity)};
    }
    // Without a pid the identity becomes the key. Braced initializers run left to right, so the
    // key copies the identity before it is moved.
    return {facts.window, {0, 0, identity.value_or("")}, std::move(identity)};
}

ProcessTrackers X11WorkspaceReader::track(const std::optional<ScannedWindow>& front,
                                          const std::vector<ScannedApplication>& applications) {
    ProcessTrackers current;
    const auto keep = [&](const ApplicationKey& key) {
        // The front application is usually listed among the applications too, and gets one entry.
        if (key.pid <= 0 || current.contains(key)) return;
        const auto known = trackers_.find(key);
        current.emplace(key, known != trackers_.end() ? known->second : trackerFor(key));
    };
    if (front) keep(front->key);
    for (const ScannedApplication& application : applications)
        keep(application.key);
    // Stored before the null entries are erased: a process found to have no usable tracker stays
    // known as such, and trackerFor is not run for it again on the next call.
    trackers_ = current;
    // Processes without a tracker are told by the scans.
    std::erase_if(current, [](const auto& entry) { return entry.second == nullptr; });
    return current;
}

std::shared_ptr<const TrackedProcess> X11WorkspaceReader::trackerFor(const ApplicationKey& key) const {
    auto tracker = std::make_shared<const TrackedProcess>(key.pid, key.startTime, processes_);
    // One that would read /proc on each question is of no use to the main thread.
    return tracker->tellsEndWithoutProc() ? tracker : nullptr;
}

}  // namespace corvale::x11
