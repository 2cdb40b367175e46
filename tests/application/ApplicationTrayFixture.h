#pragma once

// The application's display tests with a tray: a light panel across the top of the screen (trayer) in
// which the icon is embedded, and the ways a user reaches its menus (a click, the menu shortcut, the
// keys) through xdotool.
#include "tests/application/ApplicationDisplayFixture.h"
#include "tests/support/TrayScreen.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

class ApplicationTrayFixture : public ApplicationDisplayFixture {
protected:
    void SetUp() override {
        ApplicationDisplayFixture::SetUp();
        if (HasFatalFailure()) return;
        auto tray = ChildProcess::spawn("/usr/bin/trayer",
                                        {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                         "32", "--transparent", "true", "--alpha", "0", "--tint", "0xdddddd"},
                                        ChildProcess::Output::discarded);
        ASSERT_TRUE(tray.has_value()) << tray.error().message;
        tray_.emplace(std::move(*tray));
        ASSERT_TRUE(eventually([this] { return screen_.hasTrayHost(); }));
    }

    /// The icon window of process `owner` once it is embedded in the tray and shown.
    std::optional<ScreenRectangle> embeddedIcon(pid_t owner) {
        std::optional<ScreenRectangle> icon;
        return eventually([&] { return (icon = shownIcon(owner)).has_value(); }) ? icon : std::nullopt;
    }

    /// Where the icon window of process `owner` is now, when it is embedded and shown. The panel
    /// fits its width to its icons, so an icon can still move after it was embedded.
    std::optional<ScreenRectangle> shownIcon(pid_t owner) {
        const auto windows = screen_.embeddedWindows(owner, "trayer");
        const auto icon = windows.size() == 1 ? screen_.rectangleOf(windows.front()) : std::nullopt;
        return icon && icon->width >= 16 && icon->height >= 16 ? icon : std::nullopt;
    }

    std::vector<ScreenRectangle> menus(pid_t owner) { return screen_.popups(owner); }

    /// Waits until `owner` shows `count` menus and, when it shows any, until they take the keys.
    [[nodiscard]] bool showsMenus(pid_t owner, std::size_t count) {
        return eventually([&] { return menus(owner).size() == count; }) &&
               (count == 0 || eventually([&] { return screen_.isKeyboardGrabbed(); }));
    }

    /// Does what opens a menu until `owner` shows one, as a user tries again when nothing happened: a
    /// shortcut pressed before it is registered, or a click while the last menu still held the
    /// pointer, does nothing. `xdotoolArguments` is asked anew for each try.
    void openMenu(pid_t owner, const std::function<std::vector<std::string>()>& xdotoolArguments) {
        using namespace std::chrono_literals;
        for (int attempt = 0; attempt < 10 && menus(owner).empty(); ++attempt) {
            xdotool(xdotoolArguments());
            (void)eventually([&] { return !menus(owner).empty(); }, 2s);
        }
    }

    /// Opens the status menu with a click on the icon of `owner`, and waits until it takes the keys.
    /// The click goes where the icon is at each try, as the panel may still be moving it.
    void openStatusMenu(pid_t owner) {
        ASSERT_TRUE(embeddedIcon(owner).has_value());
        openMenu(owner, [&]() -> std::vector<std::string> {
            const auto icon = embeddedIcon(owner);
            if (!icon) return {"sleep", "0.1"};
            return {"mousemove", std::to_string(icon->x + icon->width / 2), std::to_string(icon->y + icon->height / 2),
                    "click", "1"};
        });
        ASSERT_TRUE(showsMenus(owner, 1));
    }

    /// Chooses row `row` (1 for the newest) of the status menu's history submenu, as a user does with
    /// the keys, and waits until the menus have closed.
    void chooseHistoryRow(pid_t owner, int row) {
        ASSERT_NO_FATAL_FAILURE(openStatusMenu(owner));
        // The first row is the history's submenu, which opens with its first row chosen.
        xdotool({"key", "Down", "Right"});
        ASSERT_TRUE(showsMenus(owner, 2));
        for (int down = 1; down < row; ++down)
            xdotool({"key", "Down"});
        xdotool({"key", "Return"});
        ASSERT_TRUE(showsMenus(owner, 0));
    }

    static void xdotool(const std::vector<std::string>& arguments) {
        const auto outcome = runToEnd("/usr/bin/xdotool", arguments);
        EXPECT_EQ(outcome.exitStatus, std::optional<int>(0)) << outcome;
    }

    TrayScreen screen_;
    std::optional<ChildProcess> tray_;
};

}  // namespace corvale::testing
