#pragma once

#include "CorvaleCore/platform/wayland/WaylandDataControl.h"

#include <optional>
#include <vector>

namespace corvale {

/// The display protocol whose clipboard the process watches and sets.
enum class ClipboardBackend {
    /// The X11 selections, through $DISPLAY (on a Wayland desktop, its Xwayland).
    x11,
    /// The Wayland selections, through the compositor's data-control protocol.
    wayland,
};

/// Which clipboard a process uses, and why. A plain value.
struct ClipboardBackendChoice {
    ClipboardBackend backend = ClipboardBackend::x11;
    /// A Wayland session whose compositor lets no application watch the clipboard (GNOME Shell):
    /// the X11 clipboard of its Xwayland is used, which sees only copies made in X11 windows.
    bool isWaylandWithoutDataControl = false;

    bool operator==(const ClipboardBackendChoice&) const = default;
};

/// The rule: a Wayland session whose compositor offers data-control uses it; any other session
/// uses X11. `compositorGlobals` is what the session's compositor advertises, nothing when there is
/// no Wayland session or its compositor cannot be reached. Pure, any thread.
[[nodiscard]] ClipboardBackendChoice chooseClipboardBackend(
    const std::optional<std::vector<wayland::WaylandGlobal>>& compositorGlobals);

/// The choice for this process, made at the first call from $WAYLAND_DISPLAY and the globals of
/// its compositor (which may wait for the compositor, for `wayland::compositorAnswerLimit` at
/// most) and kept for the process's life, so that the application and the capture helper it starts
/// in the same session agree. Thread-safe.
[[nodiscard]] const ClipboardBackendChoice& clipboardBackend();

}  // namespace corvale
