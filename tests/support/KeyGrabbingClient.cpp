/*
 * Acts as a rival X client over a connection of its own, turning xcb's asynchronous requests into
 * calls that wait for the server.
 */
#include "tests/support/KeyGrabbingClient.h"

#include "CorvaleCore/platform/KeyPositions.h"

#include <cstdlib>

namespace corvale::testing {

KeyGrabbingClient::KeyGrabbingClient() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

KeyGrabbingClient::~KeyGrabbingClient() { xcb_disconnect(connection_); }

bool KeyGrabbingClient::grab(std::uint16_t position, std::uint16_t modifiers) {
    // The checked request waits for the server's verdict: no error means the grab is held, while a
    // combination another client already holds gives an error. The position must have a key code,
    // since the result is dereferenced directly.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, *xkbKeyCodeForPosition(position),
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool granted = error == nullptr;
    std::free(error);
    return granted;
}

void KeyGrabbingClient::ungrab(std::uint16_t position, std::uint16_t modifiers) {
    std::free(xcb_request_check(
        connection_, xcb_ungrab_key_checked(connection_, *xkbKeyCodeForPosition(position), root_, modifiers)));
}

void KeyGrabbingClient::grabServer() {
    xcb_grab_server(connection_);
    roundTrip();
}

void KeyGrabbingClient::ungrabServer() {
    xcb_ungrab_server(connection_);
    roundTrip();
}

void KeyGrabbingClient::roundTrip() {
    // The server handles a connection's requests in order, so this reply shows that the earlier
    // ones were carried out; its content is unused.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace corvale::testing
