/*
 * Decides whether the process uses the X11 or the Wayland clipboard. A pure rule maps the
 * compositor's globals to a choice, and a cached lookup gathers those globals from the session and
 * hands them to the rule.
 */
#include "CorvaleCore/platform/ClipboardBackend.h"

#include "CorvaleCore/platform/wayland/WaylandCompositor.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <cstdlib>

namespace corvale {

ClipboardBackendChoice chooseClipboardBackend(
    const std::optional<std::vector<wayland::WaylandGlobal>>& compositorGlobals) {
    if (!compositorGlobals) return {};
    if (wayland::chooseDataControl(*compositorGlobals)) return {ClipboardBackend::wayland, false};
    return {ClipboardBackend::x11, true};
}

const ClipboardBackendChoice& clipboardBackend() {
    // The initialiser runs once, even when several threads call first. A fallback after a failed
    // query is kept too, so the compositor is not asked again.
    static const ClipboardBackendChoice choice = [] {
        const char* display = std::getenv("WAYLAND_DISPLAY");
        if (display == nullptr || *display == '\0') return chooseClipboardBackend(std::nullopt);
        auto globals = wayland::compositorGlobals();
        if (!globals) {
            AppLogger::core().error("Using the X11 clipboard", globals.error());
            return chooseClipboardBackend(std::nullopt);
        }
        const ClipboardBackendChoice chosen = chooseClipboardBackend(*globals);
        if (chosen.isWaylandWithoutDataControl)
            AppLogger::core().info("The Wayland compositor offers no data-control; using the X11 clipboard");
        return chosen;
    }();
    return choice;
}

}  // namespace corvale
