#pragma once

#include <cstdint>
#include <optional>

namespace corvale {

/// The position, in the numbering of stored shortcuts (0–127; 9 is the key that types V on a US
/// layout), of the key whose native key code the desktop's key events carry: the X11 key code of
/// evdev-based keymaps, which X.Org, Xvfb and Xwayland all use. Nothing for a key without a
/// position, and for 0, which toolkits use when they know no native code.
///
/// Pure translation, usable from any thread; lets the application turn its own key events into
/// the positions the shortcuts store.
[[nodiscard]] std::optional<std::uint16_t> keyPositionForNativeKeyCode(std::uint32_t nativeKeyCode);

}  // namespace corvale
