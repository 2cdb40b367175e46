#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"

#include <cstdint>
#include <optional>

/// Finds the key that types "v" in a keyboard layout: the key the paste keystroke presses together
/// with Control, wherever the layout puts it. Stateless; any thread.
namespace corvale::PasteKeyResolver {

/// The code of the key at the lowest position of `layout` that types exactly one character, "v" or
/// "V", without modifiers in the group in use. A key that types "v" only with a second character,
/// and a dead key, do not count. When no key of the group in use types it (a Cyrillic or Greek
/// group), the other groups are searched in their order, the first of them first: toolkits match
/// Control shortcuts of such groups against the Latin group's keys, so that key pastes there too.
/// Nothing when no group of the layout has such a key.
[[nodiscard]] std::optional<std::uint8_t> keyCode(const KeyboardLayout& layout);

}  // namespace corvale::PasteKeyResolver
