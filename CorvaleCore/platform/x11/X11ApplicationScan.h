#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvale::x11 {

/// One application as the workspace tells them apart: a process (identifier and start time, so that
/// a reused identifier is another application), or, for windows that name no local process, the
/// identity.
struct ApplicationKey {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    std::string identity = {};

    auto operator<=>(const ApplicationKey&) const = default;
};

/// A window found by a scan, with the application it belongs to.
struct ScannedWindow {
    xcb_window_t window = XCB_WINDOW_NONE;
    ApplicationKey key = {};
    std::optional<std::string> identity = std::nullopt;

    bool operator==(const ScannedWindow&) const = default;
};

/// A process found in /proc, without a window, whose program is a desktop entry's.
struct ScannedProcess {
    ApplicationKey key = {};
    std::string identity = {};
};

/// One application of a scan with its windows in client-list order (none for a process that only
/// /proc shows).
struct ScannedApplication {
    ApplicationKey key = {};
    std::optional<std::string> identity = std::nullopt;
    std::vector<xcb_window_t> windows = {};

    bool operator==(const ScannedApplication&) const = default;
};

/// The applications of one scan in key order: the windows grouped by application (the identity of
/// its first window counts), windows that tell nothing of their owner (no process, no identity) left
/// out, and the processes that no window names added without windows.
[[nodiscard]] std::vector<ScannedApplication> applicationsOfScan(const std::vector<ScannedWindow>& windows,
                                                                 const std::vector<ScannedProcess>& processes);

/// What changed between two scans, each list in key order: the applications that launched, and those
/// that terminated, whose handles are marked gone.
struct ScanDifference {
    std::vector<ApplicationKey> launched = {};
    std::vector<ApplicationKey> terminated = {};

    bool operator==(const ScanDifference&) const = default;
};

[[nodiscard]] ScanDifference differenceBetweenScans(const std::vector<ApplicationKey>& before,
                                                    const std::vector<ApplicationKey>& after);

}  // namespace corvale::x11
