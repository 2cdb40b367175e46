#pragma once

#include "CorvaleCore/platform/Workspace.h"

#include <memory>

namespace corvale {

/// The workspace of a Wayland session, where the compositor tells no client which application is
/// in front: the front application is unknown (nothing, and no activations), so that no rule
/// about the application in front is applied on a guess. What the X11 workspace of the session's
/// Xwayland knows of running X11 applications is passed on; without one, nothing runs as far as it
/// knows. Used on the main thread, as every workspace.
class WaylandSessionWorkspace final : public Workspace {
public:
    /// Passes on what `xwayland` (nothing when the session has no X display) knows.
    explicit WaylandSessionWorkspace(std::shared_ptr<Workspace> xwayland) : xwayland_(std::move(xwayland)) {}

    [[nodiscard]] std::shared_ptr<RunningApplication> frontmostApplication() override { return nullptr; }
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> runningApplications() override;
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        std::string_view bundleIdentifier) override;
    [[nodiscard]] Subscription observeActivation(ApplicationObserver) override { return {}; }
    [[nodiscard]] Subscription observeLaunch(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeTermination(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeWake(std::function<void()> observer) override;

private:
    const std::shared_ptr<Workspace> xwayland_;
};

}  // namespace corvale
