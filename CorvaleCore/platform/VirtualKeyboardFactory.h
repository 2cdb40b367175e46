#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"
#include "CorvaleCore/runtime/Result.h"

#include <memory>

namespace corvale {

/// The keyboard of the X display named by $DISPLAY: its layout from the XKB keymap, key events
/// through XTest. Fails when the display cannot be reached; a display without XTest gives a
/// keyboard whose `canPostEvents` is false, and one without XKB a keyboard without a layout.
[[nodiscard]] Result<std::shared_ptr<VirtualKeyboard>> openVirtualKeyboard();

}  // namespace corvale
