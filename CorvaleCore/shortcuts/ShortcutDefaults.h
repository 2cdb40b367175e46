#pragma once

#include "CorvaleCore/shortcuts/HotKey.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// Constants of the global shortcuts.
namespace corvale::ShortcutDefaults {

/// The shortcut that opens the history menu at the pointer: Super+Shift on the V key, shown "⌘⇧V".
[[nodiscard]] const HotKey& menuHotKey();

/// The shortcut that pastes the previous item: Control+Super on the V key, shown "⌃⌘V".
[[nodiscard]] const HotKey& pasteHotKey();

/// The key positions a shortcut may use, from `first` up to but excluding `end`; also the positions
/// searched for the key that types "v".
struct KeyCodeRange {
    std::uint16_t first;
    std::uint16_t end;

    [[nodiscard]] constexpr bool contains(std::uint32_t keyCode) const { return keyCode >= first && keyCode < end; }
};
inline constexpr KeyCodeRange virtualKeyCodes{0, 128};

/// The buffer length, in characters, for the text that a key types.
inline constexpr std::size_t translatedCharacterCapacity = 8;

/// The modifier keys' own positions, refused as shortcut keys: right command, command, shift, caps
/// lock, option, control, right shift, right option, right control, function.
inline constexpr std::array<std::uint16_t, 10> modifierKeyCodes = {54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace corvale::ShortcutDefaults
