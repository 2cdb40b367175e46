#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvale {

/// The keys of the keyboard layout in use, as the paste side needs them: for every physical key
/// position of the stored-shortcut numbering that the keyboard has, what the key types without
/// modifiers in each layout group. A plain value; any thread.
struct KeyboardLayout {
    struct Key {
        /// The position in the numbering of stored shortcuts (0–127; 9 is V on a US layout).
        std::uint16_t position = 0;
        /// The code that the display knows the key by, which key events carry.
        std::uint8_t keyCode = 0;
        /// Per layout group, in group order: the UTF-8 text the key types without modifiers. Empty
        /// for a key that types nothing there, such as a dead key or a modifier.
        std::vector<std::string> textByGroup;

        bool operator==(const Key&) const = default;
    };

    /// The layout group in use (0 is the first).
    std::uint32_t currentGroup = 0;
    /// The keys, in ascending order of position.
    std::vector<Key> keys;
    /// The code of a key that holds Control; nothing when the layout has none.
    std::optional<std::uint8_t> controlKeyCode;

    bool operator==(const KeyboardLayout&) const = default;
};

/// The modifiers of the keyboard, as a set of bits.
namespace KeyboardModifier {
inline constexpr std::uint32_t shift = 1U << 0;
inline constexpr std::uint32_t control = 1U << 1;
/// Alt (X11 Mod1).
inline constexpr std::uint32_t alt = 1U << 2;
/// The logo key (X11 Mod4).
inline constexpr std::uint32_t super = 1U << 3;
}  // namespace KeyboardModifier

/// One synthetic key event: a key going down or coming up.
struct KeyEvent {
    std::uint8_t keyCode = 0;
    bool isPress = false;

    bool operator==(const KeyEvent&) const = default;
};

/// The keyboard of the desktop session as a program that types for the user sees it: the layout in
/// use, the modifiers the user holds, and key events posted as if typed, which reach the window
/// that has the keyboard focus. Every answer is read when asked, so it follows layout switches.
/// Used on the main thread.
class VirtualKeyboard {
public:
    virtual ~VirtualKeyboard() = default;

    /// Whether the display lets this process post key events.
    [[nodiscard]] virtual bool canPostEvents() = 0;

    /// The layout in use; nothing when it cannot be read.
    [[nodiscard]] virtual std::optional<KeyboardLayout> currentLayout() = 0;

    /// The `KeyboardModifier` bits of the modifier keys held down now (locked modifiers such as Caps
    /// Lock do not count).
    [[nodiscard]] virtual std::uint32_t heldModifiers() = 0;

    /// The codes of the keys held down now that hold one of the `KeyboardModifier` modifiers, in
    /// ascending order.
    [[nodiscard]] virtual std::vector<std::uint8_t> heldModifierKeys() = 0;

    /// Posts `events` in order, as one uninterrupted sequence. True when all of them were sent.
    [[nodiscard]] virtual bool post(std::span<const KeyEvent> events) = 0;
};

}  // namespace corvale
