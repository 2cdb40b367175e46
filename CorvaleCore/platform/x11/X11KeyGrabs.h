#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvale::x11 {

/// The rules by which a key combination becomes passive key grabs on the X display, kept apart from
/// the I/O. Pure functions, usable from any thread.

/// The X modifiers that tell shortcuts apart: Shift, Control, Mod1 (Alt) and Mod4 (Super). The
/// others (Caps Lock, Num Lock, the group) are ignored when a press is matched.
inline constexpr std::uint16_t shortcutModifierMask = 0x01 | 0x04 | 0x08 | 0x40;

/// The X modifier mask of `KeyCombinationModifier` bits: command is Super (Mod4), option is Alt
/// (Mod1), control is Control and shift is Shift.
[[nodiscard]] std::uint16_t x11ModifierMask(std::uint32_t combinationModifiers);

/// The core modifier mapping (GetModifierMapping): for each of the eight modifiers in mask order
/// (Shift, Lock, Control, Mod1 … Mod5) `keyCodesPerModifier` key codes, 0 where none.
struct ModifierMapping {
    std::uint8_t keyCodesPerModifier = 0;
    std::vector<std::uint8_t> keyCodes;
};

/// The core keyboard mapping (GetKeyboardMapping) from `firstKeyCode` on: `keySymsPerKeyCode` key
/// symbols per key code.
struct KeyboardMapping {
    std::uint8_t firstKeyCode = 0;
    std::uint8_t keySymsPerKeyCode = 0;
    std::vector<std::uint32_t> keySyms;
};

/// The key symbol of the Num Lock key.
inline constexpr std::uint32_t numLockKeySym = 0xff7f;

/// The mask of the modifier that Num Lock is bound to (usually Mod2): the first modifier one of whose
/// key codes has the Num Lock symbol at any level, leaving out Lock and the modifiers that tell
/// shortcuts apart (which must never be ignored). 0 when there is none.
[[nodiscard]] std::uint16_t numLockMask(const ModifierMapping& modifiers, const KeyboardMapping& keyboard);

/// The lock states that a grab must cover so that the shortcut fires whether Caps Lock and Num Lock
/// are on or off: none, Caps Lock, and with a Num Lock modifier also Num Lock and both.
[[nodiscard]] std::vector<std::uint16_t> lockVariants(std::uint16_t numLockMask);

}  // namespace corvale::x11
