#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// Types the paste keystroke, Control plus the key that types "v" in the layout in use, as if the
/// user typed it; it reaches the window with the keyboard focus. Stateless; main thread (the
/// keyboard's).
///
/// Synthetic key events join the keys the user holds, so a modifier key still held would become
/// part of the keystroke (Shift+Control+V is not a paste everywhere). The keystroke therefore lets go
/// of the held modifier keys first and presses them again after it: it carries Control alone, and
/// the keyboard is left as the user holds it.
namespace corvale::KeySimulator {

/// The held modifier keys `heldModifierKeys` up, Control down, the key down, the key up, Control
/// up, the held keys down again, for the key `keyCode` and the Control key of `layout`; nothing
/// when `keyCode` is nothing or the layout has no Control key.
[[nodiscard]] std::optional<std::vector<KeyEvent>> makePasteEvents(const KeyboardLayout& layout,
                                                                   std::optional<std::uint8_t> keyCode,
                                                                   std::span<const std::uint8_t> heldModifierKeys = {});

/// `makePasteEvents` for the paste key of the layout `keyboard` uses now (`PasteKeyResolver`) and
/// the modifier keys held now; nothing when the layout cannot be read or has no such key. There is
/// no fixed fall-back key.
[[nodiscard]] std::optional<std::vector<KeyEvent>> makePasteEvents(VirtualKeyboard& keyboard);

/// Posts the paste keystroke. False when the keyboard may not post events, the events cannot be
/// made, or they were not all sent.
[[nodiscard]] bool paste(VirtualKeyboard& keyboard);

/// Whether this process may post key events.
[[nodiscard]] bool ensureAccessibility(VirtualKeyboard& keyboard);

}  // namespace corvale::KeySimulator
