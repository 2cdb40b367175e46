#pragma once

#include "CorvaleCore/platform/OverlaySurface.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <memory>

namespace corvale::wayland {

/// An `OverlaySurface` as a layer surface (wlr-layer-shell) on the compositor's overlay layer,
/// anchored to every edge of the output the compositor chooses (the one in use), with exclusive
/// keyboard interactivity. It is drawn in shared-memory buffers, transparent but for the picture,
/// two of them so that one is drawn while the compositor reads the other. The pointer shows the
/// cursor theme's arrow over it. Keys are read with the keymap the compositor sends.
///
/// Thread rules: the connection belongs to a runner of its own (".overlay"), which reads every
/// event as it comes, draws and commits; the handlers are posted to the main queue. Made and
/// destroyed on the main thread: destroying it ends the runner first, then the surface, and no
/// handler is called after.
class WaylandOverlaySurface {
public:
    /// Connects, makes the layer surface and waits for the compositor's first configuration, on the
    /// calling thread for `compositorAnswerLimit` at most; then starts the runner. Null when the
    /// compositor offers no layer-shell; fails (domain `ErrorDomain::wayland`) without a compositor
    /// or without an answer.
    [[nodiscard]] static Result<std::shared_ptr<OverlaySurface>> open(MainQueue& mainQueue,
                                                                      OverlaySurface::Handlers handlers,
                                                                      const TaskRunnerFactory& runners);
};

}  // namespace corvale::wayland
