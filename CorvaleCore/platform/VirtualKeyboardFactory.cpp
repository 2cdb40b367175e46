#include "CorvaleCore/platform/VirtualKeyboardFactory.h"

#include "CorvaleCore/platform/ClipboardBackend.h"
#include "CorvaleCore/platform/wayland/WaylandVirtualKeyboard.h"
#include "CorvaleCore/platform/x11/X11VirtualKeyboard.h"

namespace corvale {

Result<std::shared_ptr<VirtualKeyboard>> openVirtualKeyboard() {
    // The keystroke must reach the windows whose clipboard Corvale sets.
    if (clipboardBackend().backend == ClipboardBackend::wayland) return wayland::WaylandVirtualKeyboard::open();
    return x11::X11VirtualKeyboard::open();
}

}  // namespace corvale
