#pragma once

#include "CorvaleCore/coding/CodingValue.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvale {

/// One global keyboard shortcut: a key position, the modifier keys that must be held, and the text
/// shown for it. A plain value, usable from any thread; equal when all three fields are equal.
struct HotKey {
    /// A modifier key. Coded as its raw value; all cases in this order.
    enum class Modifier { command, option, control, shift };
    using Modifiers = std::set<Modifier>;

    static constexpr std::array<Modifier, 4> allModifiers = {Modifier::command, Modifier::option, Modifier::control,
                                                             Modifier::shift};

    /// The physical key, in the numbering of stored shortcuts (9 is the key that types V on a US
    /// layout); independent of the keyboard layout.
    std::uint16_t keyCode = 0;
    Modifiers modifiers;
    /// How the shortcut is shown; stored as given, never recomputed.
    std::string displayString;

    /// "command", "option", "control" or "shift".
    [[nodiscard]] static std::string_view rawValue(Modifier modifier);
    /// The modifier with this raw value; nothing for any other string.
    [[nodiscard]] static std::optional<Modifier> modifierFromRawValue(std::string_view rawValue);
    /// The modifier's bit in a key combination's modifier mask (`KeyCombinationModifier`): command
    /// 0x100, option 0x800, control 0x1000, shift 0x200.
    [[nodiscard]] static std::uint32_t combinationBit(Modifier modifier);
    /// The modifier's flag in a key-down event's modifier flags (`KeyDownEvent`): command 0x100000,
    /// option 0x80000, control 0x40000, shift 0x20000.
    [[nodiscard]] static std::uint64_t eventFlag(Modifier modifier);
    /// "⌘", "⌥", "⌃" or "⇧".
    [[nodiscard]] static std::string_view symbol(Modifier modifier);

    /// Whether both have the same key and the same modifiers; the display texts do not count.
    [[nodiscard]] bool matches(const HotKey& other) const {
        return keyCode == other.keyCode && modifiers == other.modifiers;
    }

    /// Nothing for an acceptable shortcut, else the localised reason: "modifierRequired" when none of
    /// command, control and option is held, then "invalidKey" for a key outside
    /// `ShortcutDefaults::virtualKeyCodes`, Escape, or a modifier key itself.
    [[nodiscard]] std::optional<std::string> validationMessage() const;

    /// The keyed record {"keyCode", "modifiers", "displayString"}; the modifiers as raw values in
    /// the order of `allModifiers`.
    [[nodiscard]] CodingValue encoded() const;
    /// The hot key of a keyed record. Fails for a missing key, a key code outside 0…65535, a value of
    /// the wrong type, or a modifier that is no raw value; the modifiers may come in any order.
    [[nodiscard]] static Result<HotKey> decode(const CodingValue& record, std::string_view codingPath = {});

    bool operator==(const HotKey&) const = default;
};

/// The JSON bytes of a hot key's record.
[[nodiscard]] Result<Bytes> encodeHotKey(const HotKey& hotKey);

/// The hot key of JSON bytes.
[[nodiscard]] Result<HotKey> decodeHotKey(ByteView json);

}  // namespace corvale
