#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"

#include <optional>
#include <vector>

namespace corvale::testing {

/// A keyboard whose layout, held modifiers and permission the test sets, and which records the
/// events posted to it.
class ScriptedKeyboard final : public VirtualKeyboard {
public:
    /// A US layout: "v" on the key at position 9 (X11 key code 55), Control on key code 37.
    [[nodiscard]] static KeyboardLayout usLayout();

    [[nodiscard]] bool canPostEvents() override { return mayPost; }
    [[nodiscard]] std::optional<KeyboardLayout> currentLayout() override { return layout; }
    [[nodiscard]] std::uint32_t heldModifiers() override { return held; }
    [[nodiscard]] std::vector<std::uint8_t> heldModifierKeys() override { return heldKeys; }
    [[nodiscard]] bool post(std::span<const KeyEvent> events) override;

    bool mayPost = true;
    std::optional<KeyboardLayout> layout = usLayout();
    std::uint32_t held = 0;
    std::vector<std::uint8_t> heldKeys;
    /// Every posting, in order.
    std::vector<std::vector<KeyEvent>> posted;
};

}  // namespace corvale::testing
