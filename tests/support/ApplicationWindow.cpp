/*
 * Opens an X connection of its own and uses it to show a 200 by 100 window on the first screen.
 * The class and the application id are set before the window is mapped, so whoever sees it appear
 * can already read them. When the connection fails, the window id stays none and isOpen answers
 * false.
 */
#include "tests/support/ApplicationWindow.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace corvale::testing {

ApplicationWindow::ApplicationWindow(std::string_view wmInstance, std::string_view wmClass,
                                     std::string_view gtkApplicationId)
    : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // WM_CLASS holds two strings, the instance first, each ended by a null byte that counts in the
    // length: "app" and "App" make 8 bytes.
    std::string classes = std::string(wmInstance) + '\0' + std::string(wmClass) + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(classes.size()), classes.data());
    const xcb_atom_t gtkId = atom("_GTK_APPLICATION_ID");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, gtkId, utf8, 8,
                        static_cast<std::uint32_t>(gtkApplicationId.size()), gtkApplicationId.data());
    xcb_map_window(connection_, window_);
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
    // Waiting for this reply sends the queued requests and returns once the server has handled
    // them.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

ApplicationWindow::~ApplicationWindow() { xcb_disconnect(connection_); }

// Creates the atom when the server does not know the name yet; a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t ApplicationWindow::atom(std::string_view name) {
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

}  // namespace corvale::testing
