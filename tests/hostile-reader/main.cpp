// A clipboard reader that floods the owner of CLIPBOARD, for the tests of the X11 selection owner.
//
//   corvale-hostile-reader SECONDS TARGET...
//
// For SECONDS it asks the owner for the TARGETs, in turn, as fast as the server takes the requests:
// each request names another (window, property) pair of 512 windows and 512 properties, so no two
// requests of one run share a pair. It never deletes a property, so every INCR transfer it starts
// stalls after the announcement, and it reads the events the server sends it only to throw them
// away. It prints "flooding" once the first requests are out and "N requests" when the flood ends,
// and then stays connected, idle, until it is killed: a flooder that left would free its window ids
// for the next client, which could then receive the answers to the flood.
// Exit status: 1 X11 failure, 2 bad arguments.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int windowCount = 512;
constexpr int propertyCount = 512;
/// Requests sent between two looks at the clock and at the incoming events.
constexpr int burstRequests = 256;

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    char* end = nullptr;
    const double seconds = std::strtod(argv[1], &end);
    if (*end != '\0' || !(seconds > 0)) return 2;

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    std::vector<xcb_atom_t> targets;
    for (int index = 2; index < argc; ++index)
        targets.push_back(atom(connection, argv[index]));
    std::vector<xcb_atom_t> properties;
    for (int index = 0; index < propertyCount; ++index)
        properties.push_back(atom(connection, "CORVALE_FLOOD_" + std::to_string(index)));
    std::vector<xcb_window_t> windows;
    for (int index = 0; index < windowCount; ++index) {
        windows.push_back(xcb_generate_id(connection));
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, windows.back(), screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    if (clipboard == XCB_ATOM_NONE || xcb_connection_has_error(connection)) return 1;

    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::uint64_t sent = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        for (int burst = 0; burst < burstRequests; ++burst, ++sent) {
            const xcb_window_t window = windows[sent % windowCount];
            const xcb_atom_t property = properties[(sent / windowCount) % propertyCount];
            xcb_convert_selection(connection, window, clipboard, targets[sent % targets.size()], property,
                                  XCB_CURRENT_TIME);
        }
        xcb_flush(connection);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
        if (xcb_connection_has_error(connection)) return 1;
        if (sent == burstRequests) {
            std::printf("flooding\n");
            std::fflush(stdout);
        }
    }
    std::printf("%llu requests\n", static_cast<unsigned long long>(sent));
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection))
        std::free(event);
    return 1;
}
