#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"
#include "CorvaleCore/runtime/Result.h"

#include <memory>

namespace corvale {

/// The keyboard of the desktop session whose clipboard this process uses (`clipboardBackend`): in a
/// Wayland session whose clipboard is Wayland's, the compositor's virtual keyboard (a keyboard whose
/// `canPostEvents` is false where the compositor offers none); else the X display named by
/// $DISPLAY, its layout from the XKB keymap and key events through XTest (a display without XTest
/// gives a keyboard whose `canPostEvents` is false, and one without XKB a keyboard without a
/// layout). Fails when the display or compositor cannot be reached.
[[nodiscard]] Result<std::shared_ptr<VirtualKeyboard>> openVirtualKeyboard();

}  // namespace corvale
