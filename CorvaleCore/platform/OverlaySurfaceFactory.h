#pragma once

#include "CorvaleCore/platform/OverlaySurface.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <memory>

namespace corvale {

/// An overlay on the active output of the desktop session: where the session's clipboard is
/// Wayland's and the compositor offers wlr-layer-shell (sway and other wlroots desktops, KWin,
/// Hyprland), a layer surface on its overlay layer with the keyboard to itself, over a connection
/// of its own read on a runner from `runners`. Null where no overlay can be had (an X11 session, a
/// compositor without layer-shell). Fails when the compositor cannot be reached. Handlers are
/// called through `mainQueue`, which must outlive the surface.
[[nodiscard]] Result<std::shared_ptr<OverlaySurface>> openOverlaySurface(
    MainQueue& mainQueue, OverlaySurface::Handlers handlers, const TaskRunnerFactory& runners = serialQueues());

}  // namespace corvale
