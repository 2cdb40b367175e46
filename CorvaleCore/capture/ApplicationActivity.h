#pragma once

#include <optional>
#include <set>
#include <string>

namespace corvale {

class Workspace;

/// The workspace as sampled for the pause rules. A plain value, usable from any thread.
struct ApplicationActivity {
    /// The bundle identifier of the application in front, when there is one and it has one.
    std::optional<std::string> foregroundBundleIdentifier;
    /// The bundle identifiers of every running application that has not terminated.
    std::set<std::string> runningBundleIdentifiers;

    bool operator==(const ApplicationActivity&) const = default;
};

/// The activity of `workspace` now: the identity of the application in front and of every running
/// application; applications that have terminated count as absent. Main thread, like the workspace.
[[nodiscard]] ApplicationActivity sampleApplicationActivity(Workspace& workspace);

}  // namespace corvale
