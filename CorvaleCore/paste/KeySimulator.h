#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"

#include <cstdint>
#include <optional>
#include <vector>

/// Types the paste keystroke, Control plus the key that types "v" in the layout in use, as if the
/// user typed it; it reaches the window with the keyboard focus. Stateless; main thread (the
/// keyboard's).
///
/// Synthetic events join the keys the user holds: a modifier still held when they are posted is
/// part of the keystroke. The paste service therefore posts only once every modifier is released.
namespace corvale::KeySimulator {

/// Control down, the key down, the key up, Control up, for the key `keyCode` and the Control key of
/// `layout`; nothing when `keyCode` is nothing or the layout has no Control key.
[[nodiscard]] std::optional<std::vector<KeyEvent>> makePasteEvents(const KeyboardLayout& layout,
                                                                   std::optional<std::uint8_t> keyCode);

/// `makePasteEvents` for the paste key of the layout `keyboard` uses now (`PasteKeyResolver`);
/// nothing when the layout cannot be read or has no such key. There is no fixed fall-back key.
[[nodiscard]] std::optional<std::vector<KeyEvent>> makePasteEvents(VirtualKeyboard& keyboard);

/// Posts the paste keystroke. False when the keyboard may not post events, the events cannot be
/// made, or they were not all sent.
[[nodiscard]] bool paste(VirtualKeyboard& keyboard);

/// Whether this process may post key events.
[[nodiscard]] bool ensureAccessibility(VirtualKeyboard& keyboard);

}  // namespace corvale::KeySimulator
