#pragma once

#include "CorvaleCore/platform/wayland/WaylandDataControl.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"

#include <string_view>
#include <vector>

namespace corvale {

namespace ErrorDomain {
/// Errors of reaching the Wayland compositor.
inline constexpr std::string_view wayland = "Corvale.Wayland";
}  // namespace ErrorDomain

namespace wayland {

/// How long the compositor may take to answer the listing of its globals.
inline constexpr Duration compositorAnswerLimit{2.0};

/// The globals that the compositor named by $WAYLAND_DISPLAY (in $XDG_RUNTIME_DIR) advertises, read
/// over a connection of its own in one round trip. The connection is kept for the next device that
/// this process opens (`WaylandSelectionDevice::open`), so that choosing the clipboard and opening
/// it cost the capture helper one connection. Waits on the calling
/// thread, for `compositorAnswerLimit` at most: for the start, which chooses the clipboard's backend
/// before anything else runs. Fails (domain `ErrorDomain::wayland`, localised, naming the display)
/// when there is no such compositor or it does not answer in time.
[[nodiscard]] Result<std::vector<WaylandGlobal>> compositorGlobals();

}  // namespace wayland
}  // namespace corvale
