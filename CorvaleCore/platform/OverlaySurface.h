#pragma once

#include "CorvaleCore/runtime/Bytes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace corvale {

/// A picture for an `OverlaySurface`: premultiplied ARGB pixels, 32 bits each in the machine's
/// byte order, `stride` bytes per row. A plain value.
struct OverlayImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    Bytes pixels;

    bool operator==(const OverlayImage&) const = default;
};

/// A key that went down on an `OverlaySurface`, as the keymap of the user's keyboard reads it. A
/// plain value.
struct OverlayKeyPress {
    /// The XKB keysym ("XKB_KEY_Down").
    std::uint32_t keysym = 0;
    /// The UTF-8 text the key types with the modifiers held; empty for a key that types nothing.
    std::string text;
    /// The `KeyboardModifier` bits held.
    std::uint32_t modifiers = 0;

    bool operator==(const OverlayKeyPress&) const = default;
};

/// A transparent surface over every window of the desktop's active output that holds the keyboard
/// while it shows, and on which one picture is shown at a place of the owner's choice: for a menu
/// that must open where the user looks and take the keys at once where no application may place or
/// focus its own windows (a Wayland desktop). The whole output is the surface, so the pointer's
/// place on it is the place on the output, and a click beside the picture reaches the surface too.
///
/// Thread rules: made, used and destroyed on the main thread; every handler is called there,
/// through the main queue, never from inside a call. The display is talked to elsewhere; `show`
/// returns without waiting.
class OverlaySurface {
public:
    struct Handlers {
        /// The surface's size in points, once the desktop has given it one, and the scale of the
        /// output it shows on (2 on an output of twice the density), again when either changes.
        /// Pictures are shown at that scale: `scale` pixels per point.
        std::function<void(int width, int height, int scale)> resized;
        /// The pointer entered or moved over the surface, at this place.
        std::function<void(double x, double y)> pointerMoved;
        /// A pointer button went down (`pressed`) or up, at the pointer's place. `button` is the Linux
        /// input code (BTN_LEFT is 0x110).
        std::function<void(std::uint32_t button, bool pressed)> pointerButton;
        /// A key went down.
        std::function<void(const OverlayKeyPress& press)> keyPressed;
        /// The surface lost the keyboard, or the desktop took it away: the menu should close.
        std::function<void()> dismissed;
    };

    virtual ~OverlaySurface() = default;

    /// Shows `image`, of pixels at the scale last told, with its top left corner at `x`, `y` (in
    /// points) of the surface, in place of what showed.
    virtual void show(OverlayImage image, int x, int y) = 0;
};

}  // namespace corvale
