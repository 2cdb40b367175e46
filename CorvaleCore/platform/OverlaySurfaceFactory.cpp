#include "CorvaleCore/platform/OverlaySurfaceFactory.h"

#include "CorvaleCore/platform/ClipboardBackend.h"
#include "CorvaleCore/platform/wayland/WaylandOverlaySurface.h"

namespace corvale {

Result<std::shared_ptr<OverlaySurface>> openOverlaySurface(MainQueue& mainQueue, OverlaySurface::Handlers handlers,
                                                           const TaskRunnerFactory& runners) {
    if (clipboardBackend().backend != ClipboardBackend::wayland) return std::shared_ptr<OverlaySurface>();
    return wayland::WaylandOverlaySurface::open(mainQueue, std::move(handlers), runners);
}

}  // namespace corvale
