// A clipboard owner that misbehaves, for the tests of the X11 clipboard reader. It takes CLIPBOARD,
// offers "UTF8_STRING" and "text/html", serves "text/html" honestly ("<b>kept</b>") and misbehaves
// on "UTF8_STRING" as MODE says:
//
//   silent        never answers
//   wrong-type    answers with data of type STRING
//   stalled-incr  announces an INCR transfer and never sends a chunk
//   endless-incr  announces 16 bytes through INCR, then sends 64 KiB chunks without end
//   vanish        announces INCR, sends one chunk and exits in the middle of the transfer
//
// It prints "ready" once it owns the selection and serves until it is killed or loses it.
// Exit status: 0 selection lost or vanished on purpose, 1 X11 failure, 2 bad arguments.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Mode { silent, wrongType, stalledIncr, endlessIncr, vanish };

xcb_connection_t* connection = nullptr;

xcb_atom_t atom(std::string_view name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    // Sent events are 32 bytes long, more than the notify structure holds.
    union {
        xcb_selection_notify_event_t notify;
        char bytes[32];
    } event{};
    event.notify.response_type = XCB_SELECTION_NOTIFY;
    event.notify.time = request.time;
    event.notify.requestor = request.requestor;
    event.notify.selection = request.selection;
    event.notify.target = request.target;
    event.notify.property = property;
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.bytes);
}

void watchDeletes(xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string_view argument = argv[1];
    Mode mode;
    if (argument == "silent")
        mode = Mode::silent;
    else if (argument == "wrong-type")
        mode = Mode::wrongType;
    else if (argument == "stalled-incr")
        mode = Mode::stalledIncr;
    else if (argument == "endless-incr")
        mode = Mode::endlessIncr;
    else if (argument == "vanish")
        mode = Mode::vanish;
    else
        return 2;

    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t html = atom("text/html");
    const xcb_atom_t incr = atom("INCR");
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns) return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    const std::vector<std::uint8_t> chunk(65536, 'x');
    xcb_window_t incrRequestor = XCB_WINDOW_NONE;
    xcb_atom_t incrProperty = XCB_ATOM_NONE;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) return 0;
        if (type == XCB_SELECTION_REQUEST) {
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            if (request.target == targets) {
                const xcb_atom_t offered[] = {targets, utf8, html};
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    XCB_ATOM_ATOM, 32, 3, offered);
                notify(request, request.property);
            } else if (request.target == html) {
                const char text[] = "<b>kept</b>";
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, html, 8,
                                    std::strlen(text), text);
                notify(request, request.property);
            } else if (request.target == utf8 && mode == Mode::wrongType) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    XCB_ATOM_STRING, 8, 4, "text");
                notify(request, request.property);
            } else if (request.target == utf8 && mode != Mode::silent) {
                watchDeletes(request.requestor);
                const std::uint32_t announced = 16;
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr, 32, 1,
                                    &announced);
                notify(request, request.property);
                incrRequestor = request.requestor;
                incrProperty = request.property;
            } else if (request.target != utf8) {
                notify(request, XCB_ATOM_NONE);
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto& change = *reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (change.window == incrRequestor && change.atom == incrProperty && change.state == XCB_PROPERTY_DELETE &&
                mode != Mode::stalledIncr) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, incrRequestor, incrProperty, utf8, 8,
                                    static_cast<std::uint32_t>(chunk.size()), chunk.data());
                if (mode == Mode::vanish) {
                    xcb_flush(connection);
                    xcb_disconnect(connection);
                    return 0;
                }
            }
        }
        std::free(event);
        xcb_flush(connection);
    }
    return 1;
}
