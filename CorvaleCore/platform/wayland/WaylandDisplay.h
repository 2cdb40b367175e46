#pragma once

#include "CorvaleCore/platform/wayland/WaylandDataControl.h"
#include "CorvaleCore/runtime/Error.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Result.h"

#include <wayland-client.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvale::wayland {

/// A client's connection to the compositor named by $WAYLAND_DISPLAY, and the one way this layer
/// waits for its answers. Used by the thread that owns the connection.

struct DisplayDeleter {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
using DisplayConnection = std::unique_ptr<wl_display, DisplayDeleter>;

struct RegistryDeleter {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

/// The name of the compositor that `connectToCompositor` reaches, for messages.
[[nodiscard]] std::string compositorDisplayName();

/// An error of domain `ErrorDomain::wayland` whose localised `text` names the compositor.
[[nodiscard]] Error compositorError(const LocalizedText& text);

/// Connects to the compositor; fails (domain `ErrorDomain::wayland`) when there is none.
[[nodiscard]] Result<DisplayConnection> connectToCompositor();

/// Sends every request made so far and dispatches events until the compositor has answered them
/// all, waiting until `deadline` at most. False when the deadline passed or the connection broke.
[[nodiscard]] bool roundTrip(wl_display* display, std::chrono::steady_clock::time_point deadline);

/// Reads the events that have come on `display`, which is readable now, dispatches them and sends
/// the requests they made; for the thread that owns the connection, when its descriptor is
/// readable. False once the connection broke.
[[nodiscard]] bool readAndDispatchEvents(wl_display* display);

/// The error of a compositor that did not answer in time.
[[nodiscard]] Error noAnswerError();

/// The deadline of an answer asked for now: `compositorAnswerLimit` from now.
[[nodiscard]] std::chrono::steady_clock::time_point answerDeadline();

/// A connection to the compositor whose globals have been listed: what a client binds from. Move it
/// into place by construction: the registry must go before its display.
struct ListedConnection {
    DisplayConnection display;
    std::unique_ptr<wl_registry, RegistryDeleter> registry;
    std::vector<WaylandGlobal> globals;
};

/// Connects and lists the compositor's globals, by `deadline`.
[[nodiscard]] Result<ListedConnection> connectAndListGlobals(std::chrono::steady_clock::time_point deadline);

/// Keeps `connection` for the next `takeKeptConnection` of this process, in place of one kept
/// before, so that a listing made to choose the clipboard also serves the device opened next.
/// Thread-safe.
void keepConnection(ListedConnection connection);

/// The connection kept, if any, which is then no longer kept. Thread-safe.
[[nodiscard]] std::optional<ListedConnection> takeKeptConnection();

/// The globals that `registry` (just made) advertises, read in one round trip that ends by
/// `deadline`. Later globals are ignored. Fails with `noAnswerError` when the compositor is late.
[[nodiscard]] Result<std::vector<WaylandGlobal>> listGlobals(wl_display* display, wl_registry* registry,
                                                             std::chrono::steady_clock::time_point deadline);

}  // namespace corvale::wayland
