/*
 * Opens the X11 keyboard behind the platform-neutral interface, so callers include no X11 header.
 */
#include "CorvaleCore/platform/VirtualKeyboardFactory.h"

#include "CorvaleCore/platform/x11/X11VirtualKeyboard.h"

namespace corvale {

Result<std::shared_ptr<VirtualKeyboard>> openVirtualKeyboard() { return x11::X11VirtualKeyboard::open(); }

}  // namespace corvale
