// A small application window that pastes as text editors do, for the tests of the paste service. It
// maps a window (WM_CLASS "paste-target", "PasteTarget"; _NET_WM_PID), gives it the input focus and
// prints "ready". Then, for every key press of a key that types "v" or "V" without Shift in any group
// of the keymap:
//
//   with Control alone held   it asks the CLIPBOARD owner for UTF8_STRING and prints
//                             "pasted <text>" (or "pasted nothing" when the owner refuses)
//   with other modifiers      it prints "keystroke <modifier mask in hexadecimal>"
//
// Looking the key up in every group is what toolkits do for Control shortcuts, so that they work in
// groups without Latin letters. Output is flushed line by line. It runs until killed.
// Exit status: 1 X11 failure.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr xcb_keysym_t lowerV = 0x76;
constexpr xcb_keysym_t upperV = 0x56;
constexpr std::uint16_t shortcutModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

/// Whether `keyCode` types "v" or "V" without Shift in the first or second group of the core mapping
/// (columns 0 and 2), read afresh since a layout switch may just have changed it.
bool typesV(xcb_connection_t* connection, xcb_keycode_t keyCode) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    bool found = false;
    for (const int column : {0, 2}) {
        const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, keyCode, column);
        found = found || keysym == lowerV || keysym == upperV;
    }
    xcb_key_symbols_free(symbols);
    return found;
}

}  // namespace

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const std::string wmClass("paste-target\0PasteTarget\0", 26);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    const auto pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_map_window(connection, window);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    const xcb_atom_t utf8String = atom(connection, "UTF8_STRING");
    const xcb_atom_t pasted = atom(connection, "CORVALE_PASTED");
    say("ready");

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        switch (event->response_type & 0x7F) {
            case XCB_KEY_PRESS: {
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
                if (!typesV(connection, press->detail)) break;
                const std::uint16_t modifiers = press->state & shortcutModifiers;
                if (modifiers == XCB_MOD_MASK_CONTROL) {
                    xcb_convert_selection(connection, window, clipboard, utf8String, pasted, press->time);
                    xcb_flush(connection);
                } else {
                    char mask[16];
                    std::snprintf(mask, sizeof mask, "%x", static_cast<unsigned>(modifiers));
                    say(std::string("keystroke ") + mask);
                }
                break;
            }
            case XCB_SELECTION_NOTIFY: {
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                if (notify->property == XCB_ATOM_NONE) {
                    say("pasted nothing");
                    break;
                }
                xcb_get_property_reply_t* reply = xcb_get_property_reply(
                    connection, xcb_get_property(connection, 1, window, pasted, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                    nullptr);
                if (reply == nullptr) {
                    say("pasted nothing");
                    break;
                }
                say("pasted " + std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                                            static_cast<std::size_t>(xcb_get_property_value_length(reply))));
                std::free(reply);
                break;
            }
            default:
                break;
        }
        std::free(event);
    }
    return 1;
}
