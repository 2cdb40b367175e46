/*
 * Brings a window to the front and reports the server's verdict on the request. With a window
 * manager it sends a message to the root window; without one it restacks and focuses directly.
 * Both paths use checked requests, whose result accepted() waits for.
 */
#include "CorvaleCore/platform/x11/X11WindowActivation.h"

namespace corvale::x11 {
namespace {

// The _NET_ACTIVE_WINDOW source indication of a pager or other tool acting for the user.
constexpr std::uint32_t sourceIndicationPager = 2;

// The cookie must come from a _checked request; no error returned means success.
bool accepted(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

}  // namespace

bool activateWindow(X11WindowTree& tree, xcb_window_t window) {
    xcb_connection_t* connection = tree.connection().get();
    if (tree.windowManagerPresent()) {
        const std::optional<xcb_window_t> current = tree.frontWindow();
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = tree.atoms().activeWindow;
        message.data.data32[0] = sourceIndicationPager;
        message.data.data32[1] = XCB_CURRENT_TIME;
        message.data.data32[2] = current.value_or(XCB_WINDOW_NONE);
        // A window manager selects substructure redirection on the root, so this mask is what
        // makes the message reach it.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        return accepted(connection, xcb_send_event_checked(connection, 0, tree.connection().root(), mask,
                                                           reinterpret_cast<const char*>(&message)));
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    // Stacking order applies among siblings, so the top level has to be raised, not a client
    // inside a frame.
    const xcb_window_t topLevel = tree.topLevelOf(window).value_or(window);
    const auto raise = xcb_configure_window_checked(connection, topLevel, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    const auto focus = xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // Raising may be refused (a window manager that appeared meanwhile); the focus is what counts.
    [[maybe_unused]] const bool raised = accepted(connection, raise);
    return accepted(connection, focus);
}

}  // namespace corvale::x11
