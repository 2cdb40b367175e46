#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

/// A rectangle of the screen, in pixels of the root window.
struct ScreenRectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRectangle&) const = default;
};

/// What the screen shows in a rectangle: one 0xRRGGBB value per pixel, row by row.
struct ScreenPicture {
    ScreenRectangle area;
    std::vector<std::uint32_t> pixels;

    /// The pixel at (`x`, `y`) of the screen; the point must lie in `area`.
    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>((y - area.y) * area.width + (x - area.x))];
    }
};

/// The screen of $DISPLAY as a user sees it: the windows of the tray and what they draw. Uses a
/// connection of its own, for the display tests of the tray icon.
class TrayScreen {
public:
    TrayScreen();
    ~TrayScreen();
    TrayScreen(const TrayScreen&) = delete;
    TrayScreen& operator=(const TrayScreen&) = delete;

    /// Whether a tray host owns the tray selection of the first screen.
    [[nodiscard]] bool hasTrayHost();

    /// The windows of process `owner` (by _NET_WM_PID) embedded in a window of the program whose
    /// WM_CLASS class is `hostClass` (the tray host's panel).
    [[nodiscard]] std::vector<std::uint32_t> embeddedWindows(int owner, const std::string& hostClass);

    /// Where the shown pop-up windows of process `owner` other than tool tips (its menus) sit on the
    /// screen.
    [[nodiscard]] std::vector<ScreenRectangle> popups(int owner);

    /// Whether a client holds the keyboard grabbed, as an open menu does to take the keys. Tries to
    /// grab it and lets go at once when that succeeded.
    [[nodiscard]] bool isKeyboardGrabbed();

    /// Where `window` sits on the screen; nothing when it is gone or not mapped.
    [[nodiscard]] std::optional<ScreenRectangle> rectangleOf(std::uint32_t window);

    /// What the screen shows in `area`; nothing when it cannot be read.
    [[nodiscard]] std::optional<ScreenPicture> picture(const ScreenRectangle& area);

private:
    struct Connection;
    Connection* connection_;
};

}  // namespace corvale::testing
