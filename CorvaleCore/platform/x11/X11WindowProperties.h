#pragma once

#include "CorvaleCore/platform/xdg/ApplicationIdentityResolver.h"

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::x11 {

/// The value of one window property as the server sent it: its type, its format (8, 16 or 32 bits
/// per item) and its bytes. A plain value, so that decoding it needs no display. An unset property
/// has type `XCB_ATOM_NONE` and no bytes.
struct PropertyValue {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::string bytes = {};

    bool operator==(const PropertyValue&) const = default;
};

/// The value carried by a GetProperty reply; an unset value for no reply (the window is gone).
[[nodiscard]] PropertyValue propertyValueOf(const xcb_get_property_reply_t* reply);

/// An 8-bit text property up to its first NUL; empty for any other format.
[[nodiscard]] std::string propertyText(const PropertyValue& value);

/// The first item of a 32-bit property, whatever its type.
[[nodiscard]] std::optional<std::uint32_t> propertyFirstCardinal(const PropertyValue& value);

/// The windows of a 32-bit property of type WINDOW; empty for any other.
[[nodiscard]] std::vector<xcb_window_t> propertyWindows(const PropertyValue& value);

/// What the window manager's `_NET_ACTIVE_WINDOW` says: the window in front, no window in front
/// (unset `window`), or, when `isSet` is false, nothing at all (no window manager keeps the
/// property, so the input focus tells instead).
struct ActiveWindow {
    bool isSet = false;
    std::optional<xcb_window_t> window = std::nullopt;

    bool operator==(const ActiveWindow&) const = default;
};

[[nodiscard]] ActiveWindow activeWindowOf(const PropertyValue& value);

/// The properties of a window that tell which application owns it.
struct WindowIdentityProperties {
    PropertyValue gtkApplicationId;  // _GTK_APPLICATION_ID
    PropertyValue kdeDesktopFile;    // _KDE_NET_WM_DESKTOP_FILE
    PropertyValue wmClass;           // WM_CLASS: instance and class, each ended by NUL
    PropertyValue wmPid;             // _NET_WM_PID
    PropertyValue clientMachine;     // WM_CLIENT_MACHINE
};

/// A window with what it tells of its application: the hints for identity resolution and the
/// process that owns it on this machine (0 when it names none, or one on another machine).
struct WindowFacts {
    xcb_window_t window = XCB_WINDOW_NONE;
    WindowApplicationHints hints = {};
    pid_t pid = 0;

    bool operator==(const WindowFacts&) const = default;
};

/// Decodes the identity properties of `window`. `localHost` is this machine's host name: a process
/// identifier means something only on the machine the client runs on.
[[nodiscard]] WindowFacts windowFactsOf(xcb_window_t window, const WindowIdentityProperties& properties,
                                        std::string_view localHost);

}  // namespace corvale::x11
