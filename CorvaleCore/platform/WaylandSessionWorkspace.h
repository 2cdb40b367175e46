#pragma once

#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <memory>
#include <optional>
#include <string>

namespace corvale {

namespace wayland {
class WaylandToplevelWatcher;
}

/// The workspace of a Wayland session. Which application is in front is known only where the
/// compositor lists its windows to clients (wlr-foreign-toplevel-management: sway and other
/// wlroots desktops, Hyprland): the active window's app id, resolved to a desktop-entry id as an X11
/// window's hints are. Elsewhere the front application is unknown (nothing, and no activations), so
/// that no rule about the application in front is applied on a guess. What the X11 workspace of the
/// session's Xwayland knows of running X11 applications is passed on; without one, nothing runs as
/// far as it knows.
///
/// The front application's handle has no process identifier (-1: Wayland tells none), is never
/// terminated, and cannot be activated. Made, used and destroyed on the main thread; activations are
/// delivered there, through `mainQueue`, which must outlive the workspace.
class WaylandSessionWorkspace final : public Workspace, public std::enable_shared_from_this<WaylandSessionWorkspace> {
public:
    /// Passes on what `xwayland` (nothing when the session has no X display) knows, and follows the
    /// compositor's windows where it lists them, on a runner that `runners` makes. Waits for the
    /// compositor's first answer (for `wayland::compositorAnswerLimit` at most).
    [[nodiscard]] static std::shared_ptr<WaylandSessionWorkspace> make(
        MainQueue& mainQueue, std::shared_ptr<Workspace> xwayland, std::shared_ptr<DesktopEntryCatalog> applications,
        const TaskRunnerFactory& runners = serialQueues());
    ~WaylandSessionWorkspace() override;

    [[nodiscard]] std::shared_ptr<RunningApplication> frontmostApplication() override;
    /// Whether the compositor lists its windows.
    [[nodiscard]] bool knowsFrontApplication() const override;
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> runningApplications() override;
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        std::string_view bundleIdentifier) override;
    [[nodiscard]] Subscription observeActivation(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeLaunch(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeTermination(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeWake(std::function<void()> observer) override;

private:
    class FrontApplication;

    WaylandSessionWorkspace(std::shared_ptr<Workspace> xwayland, std::shared_ptr<DesktopEntryCatalog> applications);
    void frontChanged(const std::optional<std::string>& appId);

    const std::shared_ptr<Workspace> xwayland_;
    const std::shared_ptr<DesktopEntryCatalog> applications_;
    std::shared_ptr<FrontApplication> front_;
    ObserverList<std::shared_ptr<RunningApplication>> activations_;
    // Declared last, so that it ends first: its runner posts to the main queue for this object.
    std::shared_ptr<wayland::WaylandToplevelWatcher> toplevels_;
};

}  // namespace corvale
