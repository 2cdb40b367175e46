#include "CorvaleCore/platform/wayland/WaylandCompositor.h"

#include "CorvaleCore/platform/wayland/WaylandDisplay.h"

#include <memory>

namespace corvale::wayland {

Result<std::vector<WaylandGlobal>> compositorGlobals() {
    auto display = connectToCompositor();
    if (!display) return fail(display.error());
    const std::unique_ptr<wl_registry, RegistryDeleter> registry(wl_display_get_registry(display->get()));
    return listGlobals(display->get(), registry.get(), answerDeadline());
}

}  // namespace corvale::wayland
