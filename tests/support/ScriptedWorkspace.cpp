/*
 * Keeps the running applications and the one in front, and serves queries from that state. Each
 * change is made before its observers are notified, so a callback that asks the workspace sees the
 * new state. Tests and queries share the same application objects, so a flag set on one shows
 * everywhere.
 */
#include "tests/support/ScriptedWorkspace.h"

#include <algorithm>

namespace corvale::testing {

std::shared_ptr<ScriptedApplication> ScriptedWorkspace::launch(std::optional<std::string> bundleIdentifier) {
    auto application = std::make_shared<ScriptedApplication>(std::move(bundleIdentifier), nextProcessIdentifier_++);
    applications_.push_back(application);
    launch_.notify(application);
    return application;
}

void ScriptedWorkspace::activate(const std::shared_ptr<ScriptedApplication>& application, bool notify) {
    // Clearing the old front application comes first: when `application` is already in front, the
    // reverse order would leave it inactive.
    if (frontmost_) frontmost_->active = false;
    frontmost_ = application;
    application->active = true;
    if (notify) activation_.notify(application);
}

void ScriptedWorkspace::terminate(const std::shared_ptr<ScriptedApplication>& application) {
    application->terminated = true;
    application->active = false;
    std::erase(applications_, application);
    // No other application takes its place, so frontmostApplication() gives null until the next
    // activate().
    if (frontmost_ == application) frontmost_.reset();
    termination_.notify(application);
}

std::shared_ptr<RunningApplication> ScriptedWorkspace::frontmostApplication() { return frontmost_; }

std::vector<std::shared_ptr<RunningApplication>> ScriptedWorkspace::runningApplications() {
    return {applications_.begin(), applications_.end()};
}

std::vector<std::shared_ptr<RunningApplication>> ScriptedWorkspace::runningApplications(
    std::string_view bundleIdentifier) {
    std::vector<std::shared_ptr<RunningApplication>> matching;
    for (const auto& application : applications_) {
        // An application without an identifier matches nothing, not even an empty string, because
        // an empty optional never equals a value.
        if (application->bundleIdentifier() == bundleIdentifier) matching.push_back(application);
    }
    return matching;
}

Subscription ScriptedWorkspace::observeActivation(ApplicationObserver observer) {
    return activation_.add(std::move(observer));
}

Subscription ScriptedWorkspace::observeLaunch(ApplicationObserver observer) { return launch_.add(std::move(observer)); }

Subscription ScriptedWorkspace::observeTermination(ApplicationObserver observer) {
    return termination_.add(std::move(observer));
}

Subscription ScriptedWorkspace::observeWake(std::function<void()> observer) { return wake_.add(std::move(observer)); }

bool ScriptedWorkspace::hasObservers() const {
    return !activation_.empty() || !launch_.empty() || !termination_.empty() || !wake_.empty();
}

}  // namespace corvale::testing
