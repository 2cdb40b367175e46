/*
 * Connects to the Wayland compositor, lists its globals and waits for its answers without passing
 * a deadline. `connectAndListGlobals` opens the display, and `listGlobals` then gathers what the
 * registry announces during one `roundTrip`; `readAndDispatchEvents` serves the connection
 * afterwards, whenever its descriptor is readable. One listed connection can wait in a slot of the
 * process, guarded by a mutex, for whoever takes it next. Failures to connect or to answer become
 * errors that name the display.
 */
#include "CorvaleCore/platform/wayland/WaylandDisplay.h"

#include "CorvaleCore/platform/wayland/WaylandCompositor.h"
#include "CorvaleCore/runtime/DescriptorIO.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace corvale::wayland {

namespace {

constexpr LocalizedText compositorUnavailableText{"WaylandCompositorIntl", "compositorUnavailable",
                                                  "Cannot connect to the Wayland compositor \u201c%1$s\u201d.",
                                                  "WaylandCompositor: compositorUnavailable. Arguments: display."};
constexpr LocalizedText noAnswerText{"WaylandCompositorIntl", "noAnswer",
                                     "The Wayland compositor \u201c%1$s\u201d did not answer.",
                                     "WaylandCompositor: noAnswer. Arguments: display."};
const LocalizedTextTable table{&compositorUnavailableText, &noAnswerText};

const wl_registry_listener registryListener{
    .global =
        [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
            // Globals that come after the listing are of no interest.
            if (data != nullptr) static_cast<std::vector<WaylandGlobal>*>(data)->push_back({name, interface, version});
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const wl_callback_listener doneListener{
    .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; },
};

struct CallbackDeleter {
    void operator()(wl_callback* callback) const { wl_callback_destroy(callback); }
};

}  // namespace

std::string compositorDisplayName() {
    // An empty variable counts as unset: both give "wayland-0".
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display != nullptr && *display != '\0' ? display : "wayland-0";
}

Error compositorError(const LocalizedText& text) {
    return corvaleError(ErrorDomain::wayland, localized(text, {compositorDisplayName()}));
}

Result<DisplayConnection> connectToCompositor() {
    DisplayConnection display(wl_display_connect(nullptr));
    if (!display) return fail(compositorError(compositorUnavailableText));
    return display;
}

bool roundTrip(wl_display* display, std::chrono::steady_clock::time_point deadline) {
    // Declared before the sync, so that the callback that points at it is destroyed first on every
    // return.
    bool done = false;
    // The compositor answers in order: everything sent before comes before the answer to this sync.
    const std::unique_ptr<wl_callback, CallbackDeleter> sync(wl_display_sync(display));
    wl_callback_add_listener(sync.get(), &doneListener, &done);
    while (!done) {
        // Waits only while nothing is queued, and never past the deadline.
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return false;
        }
        // The dispatching above may have brought the answer already. Waiting for more events could
        // then last until the deadline, and the read just prepared has to be given up.
        if (done) {
            wl_display_cancel_read(display);
            break;
        }
        // Requests may still lie in the client's buffer; unless they are sent first, the wait is
        // for an answer to nothing.
        if (wl_display_flush(display) < 0 || !waitUntilReadable(wl_display_get_fd(display), deadline)) {
            wl_display_cancel_read(display);
            return false;
        }
        // Reading ends the prepared read even when it fails, so this return needs no cancel.
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return false;
    }
    return true;
}

bool readAndDispatchEvents(wl_display* display) {
    // Events already queued are dispatched first; reading is possible only once none is.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return false;
    // The handlers may have made requests. A full socket (EAGAIN) is no broken connection: the
    // rest stays buffered for a later flush.
    return wl_display_flush(display) >= 0 || errno == EAGAIN;
}

Error noAnswerError() { return compositorError(noAnswerText); }

// A point in time rather than a duration, so that several round trips given the same one share a
// single limit.
std::chrono::steady_clock::time_point answerDeadline() {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(compositorAnswerLimit);
}

Result<std::vector<WaylandGlobal>> listGlobals(wl_display* display, wl_registry* registry,
                                               std::chrono::steady_clock::time_point deadline) {
    std::vector<WaylandGlobal> globals;
    wl_registry_add_listener(registry, &registryListener, &globals);
    const bool answered = roundTrip(display, deadline);
    // The registry outlives this call, but the vector does not. With null as its data, the
    // listener ignores globals announced later instead of writing to a vector that is gone.
    wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(registry), nullptr);
    if (!answered) return fail(noAnswerError());
    return globals;
}

Result<ListedConnection> connectAndListGlobals(std::chrono::steady_clock::time_point deadline) {
    auto display = connectToCompositor();
    if (!display) return fail(display.error());
    // Declared after the display, so that a failed listing destroys the registry while its
    // connection is still open.
    std::unique_ptr<wl_registry, RegistryDeleter> registry(wl_display_get_registry(display->get()));
    auto globals = listGlobals(display->get(), registry.get(), deadline);
    if (!globals) return fail(globals.error());
    return ListedConnection{*std::move(display), std::move(registry), *std::move(globals)};
}

namespace {

struct KeptConnection {
    std::mutex mutex;
    std::optional<ListedConnection> connection;
};

KeptConnection& keptConnection() {
    // Made at the first use, which the language guards against two threads arriving at once.
    static KeptConnection kept;
    return kept;
}

}  // namespace

void keepConnection(ListedConnection connection) {
    KeptConnection& kept = keptConnection();
    std::lock_guard lock(kept.mutex);
    // Destroyed whole first: assigning member by member would close the old display before its
    // registry is destroyed.
    kept.connection.reset();
    kept.connection.emplace(std::move(connection));
}

std::optional<ListedConnection> takeKeptConnection() {
    KeptConnection& kept = keptConnection();
    std::lock_guard lock(kept.mutex);
    // Moving out of an optional leaves it engaged; the exchange empties it too, so a second take
    // finds nothing.
    return std::exchange(kept.connection, std::nullopt);
}

}  // namespace corvale::wayland
