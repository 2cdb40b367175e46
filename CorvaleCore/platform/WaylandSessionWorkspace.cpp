#include "CorvaleCore/platform/WaylandSessionWorkspace.h"

namespace corvale {

std::vector<std::shared_ptr<RunningApplication>> WaylandSessionWorkspace::runningApplications() {
    return xwayland_ ? xwayland_->runningApplications() : std::vector<std::shared_ptr<RunningApplication>>{};
}

std::vector<std::shared_ptr<RunningApplication>> WaylandSessionWorkspace::runningApplications(
    std::string_view bundleIdentifier) {
    return xwayland_ ? xwayland_->runningApplications(bundleIdentifier)
                     : std::vector<std::shared_ptr<RunningApplication>>{};
}

Subscription WaylandSessionWorkspace::observeLaunch(ApplicationObserver observer) {
    return xwayland_ ? xwayland_->observeLaunch(std::move(observer)) : Subscription();
}

Subscription WaylandSessionWorkspace::observeTermination(ApplicationObserver observer) {
    return xwayland_ ? xwayland_->observeTermination(std::move(observer)) : Subscription();
}

Subscription WaylandSessionWorkspace::observeWake(std::function<void()> observer) {
    return xwayland_ ? xwayland_->observeWake(std::move(observer)) : Subscription();
}

}  // namespace corvale
