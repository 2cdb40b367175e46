#pragma once

#include <xcb/xcb.h>

#include <string_view>

namespace corvale::testing {

/// A top-level window of an application, as a toolkit would make it (WM_CLASS and the GTK
/// application id), mapped on $DISPLAY and given the input focus; gone with the object.
class ApplicationWindow {
public:
    ApplicationWindow(std::string_view wmInstance, std::string_view wmClass, std::string_view gtkApplicationId);
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    [[nodiscard]] bool isOpen() const { return window_ != XCB_WINDOW_NONE; }
    [[nodiscard]] xcb_window_t id() const { return window_; }

private:
    xcb_atom_t atom(std::string_view name);

    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

}  // namespace corvale::testing
