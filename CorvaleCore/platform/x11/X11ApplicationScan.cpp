/*
 * Turns the raw windows and processes of one scan into a list of applications, and compares the
 * keys of two scans to tell what started and what ended. Both functions work on values alone and
 * keep no state, so they can be tested without a display.
 */
#include "CorvaleCore/platform/x11/X11ApplicationScan.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace corvale::x11 {

std::vector<ScannedApplication> applicationsOfScan(const std::vector<ScannedWindow>& windows,
                                                   const std::vector<ScannedProcess>& processes) {
    // The map groups by key and also fixes the order of the result: keys compare by pid, then
    // start time, then identity, so applications without a local process (pid 0) come first.
    std::map<ApplicationKey, ScannedApplication> applications;
    for (const ScannedWindow& window : windows) {
        if (window.key.pid == 0 && window.key.identity.empty()) continue;  // tells nothing of its owner
        auto [found, added] = applications.try_emplace(window.key);
        if (added) {
            found->second.key = window.key;
            found->second.identity = window.identity;
        }
        found->second.windows.push_back(window.window);
    }
    for (const ScannedProcess& process : processes) {
        // Does nothing when the key is already there, so an application with windows keeps the
        // identity and windows it has.
        applications.try_emplace(process.key, ScannedApplication{process.key, process.identity, {}});
    }
    std::vector<ScannedApplication> result;
    result.reserve(applications.size());
    for (auto& [key, application] : applications)
        result.push_back(std::move(application));
    return result;
}

ScanDifference differenceBetweenScans(const std::vector<ApplicationKey>& before,
                                      const std::vector<ApplicationKey>& after) {
    // Sorted copies, because set_difference needs both ranges in the same order and callers may
    // pass keys in any order.
    std::vector<ApplicationKey> sortedBefore = before;
    std::vector<ApplicationKey> sortedAfter = after;
    std::ranges::sort(sortedBefore);
    std::ranges::sort(sortedAfter);
    ScanDifference difference;
    std::ranges::set_difference(sortedAfter, sortedBefore, std::back_inserter(difference.launched));
    std::ranges::set_difference(sortedBefore, sortedAfter, std::back_inserter(difference.terminated));
    return difference;
}

}  // namespace corvale::x11
