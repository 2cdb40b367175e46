#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvale {

/// The name that desktops' configuration files and the XDG shortcut triggers give the key at
/// `position` (the numbering of stored shortcuts; 9 is the key that types V on a US layout): the XKB
/// keysym name of what the key types on the first level of a US layout, such as "v", "1", "F1",
/// "Return" or "space". Nothing for a position without a key, or a key that types no keysym there.
///
/// Pure translation over a keymap compiled once, when first asked; any thread.
[[nodiscard]] std::optional<std::string> usKeysymNameForPosition(std::uint16_t position);

}  // namespace corvale
