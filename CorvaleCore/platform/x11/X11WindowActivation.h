#pragma once

#include "CorvaleCore/platform/x11/X11WindowTree.h"

#include <xcb/xcb.h>

namespace corvale::x11 {

/// Asks for `window` to come to the front: through the window manager when one runs (a
/// `_NET_ACTIVE_WINDOW` message, as a pager acting for the user sends it), else by raising its top
/// level and giving it the input focus. True when the server accepted the request; the window
/// manager completes the activation later. Called on the thread that owns `tree`.
[[nodiscard]] bool activateWindow(X11WindowTree& tree, xcb_window_t window);

}  // namespace corvale::x11
