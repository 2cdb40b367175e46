#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace corvale {

/// The physical keys behind the key numbering of stored shortcuts and their XKB key codes.
///
/// A stored shortcut names its key by position (0–127; 9 is the key that types V on a US layout),
/// never by the character it types, so that it stays on the same key whatever the keyboard layout.
/// Each position that a PC keyboard has is mapped to the Linux input (evdev) scan code of the key in
/// the same place, and the XKB key code of an evdev scan code is the code plus 8: the key codes of
/// every keymap built on the "evdev" key-code set, which the X.Org servers with the evdev or
/// libinput driver, Xvfb and Xwayland all use as X11 key codes, and which Wayland compositors'
/// keymaps use too. The ISO key left of 1 and the key right of left Shift
/// follow their position, not their legend. A position without a PC key (the function key, keys
/// found only on other keyboards, unused numbers) maps to nothing.
///
/// Pure translation, usable from any thread. The paste side searches these positions for the key
/// that types "v" in the current layout; the shortcuts grab them.
struct KeyPosition {
    /// The position in the numbering of stored shortcuts.
    std::uint16_t position;
    /// The evdev scan code (linux/input-event-codes.h).
    std::uint16_t evdevCode;

    bool operator==(const KeyPosition&) const = default;
};

/// Every mapped position, in ascending order of position.
[[nodiscard]] std::span<const KeyPosition> keyPositions();

/// The evdev scan code of the key at `position`, or nothing.
[[nodiscard]] std::optional<std::uint16_t> evdevCodeForPosition(std::uint16_t position);

/// The XKB (and X11) key code of the key at `position` (its evdev code plus 8), or nothing.
[[nodiscard]] std::optional<std::uint8_t> xkbKeyCodeForPosition(std::uint16_t position);

/// The position of the key with the XKB key code `keyCode`, or nothing for a key that has none.
[[nodiscard]] std::optional<std::uint16_t> positionForXkbKeyCode(std::uint8_t keyCode);

}  // namespace corvale
