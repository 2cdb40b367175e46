#include "CorvaleCore/platform/wayland/WaylandCompositor.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/Localization.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace corvale::wayland {

namespace {

constexpr LocalizedText compositorUnavailableText{"WaylandCompositorIntl", "compositorUnavailable",
                                                  "Cannot connect to the Wayland compositor \u201c%1$s\u201d.",
                                                  "WaylandCompositor: compositorUnavailable. Arguments: display."};
constexpr LocalizedText noAnswerText{"WaylandCompositorIntl", "noAnswer",
                                     "The Wayland compositor \u201c%1$s\u201d did not answer.",
                                     "WaylandCompositor: noAnswer. Arguments: display."};
const LocalizedTextTable table{&compositorUnavailableText, &noAnswerText};

std::string displayName() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display != nullptr && *display != '\0' ? display : "wayland-0";
}

Error compositorError(const LocalizedText& text) {
    return corvaleError(ErrorDomain::wayland, localized(text, {displayName()}));
}

struct DisplayDeleter {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDeleter {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};
struct CallbackDeleter {
    void operator()(wl_callback* callback) const { wl_callback_destroy(callback); }
};

/// What the listing gathers while the compositor answers.
struct Listing {
    std::vector<WaylandGlobal> globals;
    bool done = false;
};

const wl_registry_listener registryListener{
    .global =
        [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
            static_cast<Listing*>(data)->globals.push_back({name, interface, version});
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const wl_callback_listener doneListener{
    .done = [](void* data, wl_callback*, std::uint32_t) { static_cast<Listing*>(data)->done = true; },
};

}  // namespace

Result<std::vector<WaylandGlobal>> compositorGlobals() {
    const std::unique_ptr<wl_display, DisplayDeleter> display(wl_display_connect(nullptr));
    if (!display) return fail(compositorError(compositorUnavailableText));
    Listing listing;
    const std::unique_ptr<wl_registry, RegistryDeleter> registry(wl_display_get_registry(display.get()));
    wl_registry_add_listener(registry.get(), &registryListener, &listing);
    // The compositor answers in order: every global comes before the answer to this sync.
    const std::unique_ptr<wl_callback, CallbackDeleter> sync(wl_display_sync(display.get()));
    wl_callback_add_listener(sync.get(), &doneListener, &listing);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(compositorAnswerLimit);
    while (!listing.done) {
        // Waits only while nothing is queued, and never past the deadline.
        while (wl_display_prepare_read(display.get()) != 0) {
            if (wl_display_dispatch_pending(display.get()) < 0) return fail(compositorError(noAnswerText));
        }
        if (listing.done) {
            wl_display_cancel_read(display.get());
            break;
        }
        if (wl_display_flush(display.get()) < 0 || !waitUntilReadable(wl_display_get_fd(display.get()), deadline)) {
            wl_display_cancel_read(display.get());
            return fail(compositorError(noAnswerText));
        }
        if (wl_display_read_events(display.get()) < 0 || wl_display_dispatch_pending(display.get()) < 0)
            return fail(compositorError(noAnswerText));
    }
    return listing.globals;
}

}  // namespace corvale::wayland
