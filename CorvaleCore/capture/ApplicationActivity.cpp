/*
 * Copies the identifiers of the front and the running applications out of a workspace into a plain
 * value.
 */
#include "CorvaleCore/capture/ApplicationActivity.h"

#include "CorvaleCore/platform/Workspace.h"

namespace corvale {

ApplicationActivity sampleApplicationActivity(Workspace& workspace) {
    ApplicationActivity activity;
    if (const auto front = workspace.frontmostApplication(); front && !front->isTerminated()) {
        activity.foregroundBundleIdentifier = front->bundleIdentifier();
    }
    for (const auto& application : workspace.runningApplications()) {
        if (!application || application->isTerminated()) continue;
        // An application without an identifier is left out, and two instances sharing one leave a
        // single entry in the set.
        if (auto identifier = application->bundleIdentifier()) {
            activity.runningBundleIdentifiers.insert(*std::move(identifier));
        }
    }
    return activity;
}

}  // namespace corvale
