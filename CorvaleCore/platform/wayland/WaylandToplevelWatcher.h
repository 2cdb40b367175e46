#pragma once

#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvale::wayland {

/// Which application's window is in front, as a compositor that offers
/// wlr-foreign-toplevel-management tells its clients (sway and other wlroots desktops, Hyprland):
/// the app id of the active toplevel (`WaylandToplevelList`).
///
/// Thread rules: the connection belongs to a runner of its own (".toplevels"), which reads every
/// event as it comes and calls the front handler there whenever the front app id changes.
/// `frontAppId` is for any thread and never waits. Destroying the watcher ends the runner first,
/// then closes the connection.
class WaylandToplevelWatcher {
public:
    using FrontHandler = std::function<void(const std::optional<std::string>& appId)>;

    /// Connects, binds the toplevel manager and takes in the windows listed now, waiting on the
    /// calling thread for `compositorAnswerLimit` at most; then starts the runner, made by
    /// `runners`. Null when the compositor does not offer the protocol; fails (domain
    /// `ErrorDomain::wayland`) without a compositor.
    [[nodiscard]] static Result<std::shared_ptr<WaylandToplevelWatcher>> open(const TaskRunnerFactory& runners,
                                                                              FrontHandler onFrontChange);

    virtual ~WaylandToplevelWatcher() = default;

    /// The app id of the window in front now, or nothing when no window is.
    [[nodiscard]] virtual std::optional<std::string> frontAppId() const = 0;
};

}  // namespace corvale::wayland
