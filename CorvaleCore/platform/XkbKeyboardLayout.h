#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"

#include <cstdint>

struct xkb_keymap;

namespace corvale {

/// The keys of `keymap` at the positions of the stored-shortcut numbering (`KeyPositions`), each
/// with what it types on its first shift level in every group of the keymap, with `currentGroup`
/// as the group in use, and the key that holds Control. A key types text when its level holds
/// keysyms with characters; a dead key or a modifier types nothing, and a level of several keysyms
/// types all their characters. Pure translation, usable from any thread that owns the keymap.
[[nodiscard]] KeyboardLayout keyboardLayoutOf(xkb_keymap* keymap, std::uint32_t currentGroup);

}  // namespace corvale
