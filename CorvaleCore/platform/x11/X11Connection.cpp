#include "CorvaleCore/platform/x11/X11Connection.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>

namespace corvale::x11 {

Result<std::unique_ptr<X11Connection>> X11Connection::open() {
    const char* display = std::getenv("DISPLAY");
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return fail(corvaleError(ErrorDomain::capture,
                                 "Cannot connect to the X display \"" + std::string(display ? display : "") + "\""));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return fail(corvaleError(ErrorDomain::capture, "The X display has no screen"));
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, screens.data->root));
}

X11Connection::X11Connection(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root), window_(xcb_generate_id(connection)) {
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    xcb_flush(connection_);
}

X11Connection::~X11Connection() {
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
}

xcb_atom_t X11Connection::atom(std::string_view name) {
    if (const auto found = atoms_.find(name); found != atoms_.end()) return found->second;
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    if (!reply) return XCB_ATOM_NONE;
    atoms_.emplace(std::string(name), reply->atom);
    return reply->atom;
}

std::vector<std::string> X11Connection::atomNames(const std::vector<xcb_atom_t>& atoms) {
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(atoms.size());
    for (const xcb_atom_t atom : atoms)
        cookies.push_back(xcb_get_atom_name(connection_, atom));
    std::vector<std::string> names;
    names.reserve(atoms.size());
    for (const auto cookie : cookies) {
        XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection_, cookie, nullptr));
        names.emplace_back(reply ? std::string(xcb_get_atom_name_name(reply.get()),
                                               static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())))
                                 : std::string());
    }
    return names;
}

XcbReply<xcb_generic_event_t> X11Connection::pollEvent() {
    return XcbReply<xcb_generic_event_t>(xcb_poll_for_event(connection_));
}

XcbReply<xcb_generic_event_t> X11Connection::waitForEvent(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (true) {
        if (auto event = pollEvent()) return event;
        if (hasError()) return nullptr;
        const auto remaining = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (remaining.count() <= 0) return nullptr;
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(remaining.count()) + 1);
        if (ready < 0 && errno != EINTR) return nullptr;
    }
}

void X11Connection::roundTrip() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::size_t X11Connection::maximumRequestBytes() const {
    return static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4;
}

}  // namespace corvale::x11
