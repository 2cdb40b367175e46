#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <memory>
#include <optional>

struct xkb_context;
struct xkb_keymap;

namespace corvale::x11 {

/// The keyboard of an X display through a connection of its own: the layout from the XKB keymap of
/// the core keyboard, the held modifiers from its XKB state, and key events posted through XTest.
/// The keymap is read once and again only after the server announced a new one (a layout switched
/// with setxkbmap, a keyboard plugged in); the group and the modifiers are asked at every call, so
/// they are never stale. Every call costs one round trip to the server at most (two for the held
/// modifier keys), plus the keymap when it changed.
///
/// Thread rules: owned by the main thread; every call is made there.
class X11VirtualKeyboard final : public VirtualKeyboard {
public:
    /// The keyboard of $DISPLAY. Fails (domain `ErrorDomain::x11`) when no display is reachable.
    [[nodiscard]] static Result<std::shared_ptr<VirtualKeyboard>> open();
    ~X11VirtualKeyboard() override;
    X11VirtualKeyboard(const X11VirtualKeyboard&) = delete;
    X11VirtualKeyboard& operator=(const X11VirtualKeyboard&) = delete;

    [[nodiscard]] bool canPostEvents() override;
    [[nodiscard]] std::optional<KeyboardLayout> currentLayout() override;
    [[nodiscard]] std::uint32_t heldModifiers() override;
    [[nodiscard]] std::vector<std::uint8_t> heldModifierKeys() override;
    [[nodiscard]] bool post(std::span<const KeyEvent> events) override;

private:
    struct State {
        std::uint32_t group;
        std::uint8_t heldModifierMask;
    };

    explicit X11VirtualKeyboard(std::unique_ptr<X11Connection> connection);

    /// The effective group and the X11 modifier mask of the keys held down; nothing without XKB.
    [[nodiscard]] std::optional<State> readState();
    /// Reads the keymap again when the server announced a new one since the last read.
    [[nodiscard]] xkb_keymap* keymap();

    const std::unique_ptr<X11Connection> connection_;
    bool hasXTest_ = false;
    bool hasXkb_ = false;
    std::uint8_t xkbEventBase_ = 0;
    std::int32_t deviceId_ = -1;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    bool keymapIsStale_ = true;
};

}  // namespace corvale::x11
