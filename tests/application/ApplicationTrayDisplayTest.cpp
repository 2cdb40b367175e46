// The tray icon in a real tray host (trayer) under a window manager: where it sits, what it shows,
// and the menus it opens.
#include "tests/application/ApplicationTrayFixture.h"
#include "tests/support/PasteTarget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::runToEnd;
using testing::ScreenPicture;
using testing::ScreenRectangle;

/// The badge colours the icon uses, and how a screen pixel is told to be one of them: by hue, which
/// survives the antialiasing against the badges' white outline and glyph.
enum class BadgeColour { red, orange, blue };
constexpr std::array<std::pair<BadgeColour, int>, 3> badgeHues{
    {{BadgeColour::red, 358}, {BadgeColour::orange, 28}, {BadgeColour::blue, 213}}};

std::optional<BadgeColour> badgeColourOf(std::uint32_t pixel) {
    const int red = static_cast<int>((pixel >> 16) & 0xff), green = static_cast<int>((pixel >> 8) & 0xff),
              blue = static_cast<int>(pixel & 0xff);
    const int high = std::max({red, green, blue}), low = std::min({red, green, blue});
    if (high < 77 || high - low < high * 2 / 5) return std::nullopt;  // dark or grey: icon, panel, glyph
    const double range = high - low;
    double hue = high == red     ? 60 * std::fmod((green - blue) / range, 6.0)
                 : high == green ? 60 * ((blue - red) / range + 2)
                                 : 60 * ((red - green) / range + 4);
    if (hue < 0) hue += 360;
    for (const auto& [colour, reference] : badgeHues) {
        const double distance = std::abs(hue - reference);
        if (std::min(distance, 360 - distance) < 12) return colour;
    }
    return std::nullopt;
}

/// The badge colour that most pixels of the badge square centred `offset` points (of the icon's
/// 22-point button) from the icon's centre show, when at least a quarter of the square shows it.
std::optional<BadgeColour> badgeAt(const ScreenPicture& picture, double offsetX, double offsetY) {
    const ScreenRectangle& area = picture.area;
    // The tray draws the icon at the largest size that fits its window, centred.
    const double scale = std::min(area.width, area.height) / 22.0;
    const double centreX = area.x + area.width / 2.0 + offsetX * scale;
    const double centreY = area.y + area.height / 2.0 + offsetY * scale;
    const double half = 5 * scale;
    std::array<int, 3> counts{};
    int total = 0;
    for (int y = static_cast<int>(centreY - half); y < static_cast<int>(centreY + half); ++y) {
        for (int x = static_cast<int>(centreX - half); x < static_cast<int>(centreX + half); ++x) {
            if (x < area.x || y < area.y || x >= area.x + area.width || y >= area.y + area.height) continue;
            ++total;
            if (const auto colour = badgeColourOf(picture.at(x, y))) ++counts[static_cast<std::size_t>(*colour)];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    if (*most * 4 < total) return std::nullopt;
    return static_cast<BadgeColour>(most - counts.begin());
}

class ApplicationTrayDisplayTest : public testing::ApplicationTrayFixture {
protected:
    void copyAndWaitForTheHistory(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            copy(text);
            ASSERT_TRUE(eventually([&] { return testing::storesPreview(historyPaths().database(), text); }));
        }
    }
};

struct BadgeCase {
    std::vector<std::string> flags;
    std::optional<BadgeColour> lowerRight, upperLeft, lowerLeft;
};

TEST_F(ApplicationTrayDisplayTest, EachBadgeShowsAtItsPlaceInItsColour) {
    const std::vector<BadgeCase> cases{
        {{}, std::nullopt, std::nullopt, std::nullopt},
        {{"attention", "paused", "update"}, BadgeColour::red, BadgeColour::orange, BadgeColour::blue},
        {{"permission"}, BadgeColour::orange, std::nullopt, std::nullopt},
        {{"update"}, std::nullopt, std::nullopt, BadgeColour::blue},
    };
    for (const BadgeCase& badgeCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(badgeCase.flags));
        auto peer = ChildProcess::spawn(CORVALE_TRAY_ICON_PEER, badgeCase.flags, ChildProcess::Output::discarded);
        ASSERT_TRUE(peer.has_value()) << peer.error().message;
        ASSERT_TRUE(embeddedIcon(peer->pid()).has_value());
        // The icon is drawn once it is embedded, and moves when the panel shrinks after the last
        // case's icon has gone; until then the last badges or none may show.
        std::optional<ScreenPicture> picture;
        const auto shows = [&](double x, double y) { return badgeAt(*picture, x, y); };
        EXPECT_TRUE(eventually([&] {
            const auto icon = shownIcon(peer->pid());
            picture = icon ? screen_.picture(*icon) : std::nullopt;
            return picture && shows(5, 4) == badgeCase.lowerRight && shows(-5, -4) == badgeCase.upperLeft &&
                   shows(-5, 4) == badgeCase.lowerLeft;
        }));
        const pid_t gone = peer->pid();
        peer->killAndReap();
        ASSERT_TRUE(eventually([&] { return screen_.embeddedWindows(gone, "trayer").empty(); }));
    }
}

TEST_F(ApplicationTrayDisplayTest, TheApplicationsIconIsEmbeddedInTheTray) {
    ChildProcess application = startApplication();
    ASSERT_TRUE(embeddedIcon(application.pid()).has_value());
    // Inside the panel at the top of the screen, once the panel has taken its place there.
    EXPECT_TRUE(eventually([&] {
        const auto icon = shownIcon(application.pid());
        return icon && icon->y < 32;
    }));
}

TEST_F(ApplicationTrayDisplayTest, TheStatusMenuListsTheHistoryNewestFirstAndPutsTheChosenEntryOnTheClipboard) {
    ChildProcess application = startApplication();
    ASSERT_TRUE(eventually([&] { return ownsHistory(application); }));
    copyAndWaitForTheHistory({"oldest entry", "middle entry", "newest entry"});
    const auto icon = embeddedIcon(application.pid());
    ASSERT_TRUE(icon.has_value());

    // Row n of the history submenu holds the n-th newest entry. Restoring an entry does not move it.
    const std::vector<std::pair<int, std::string>> choices{
        {2, "middle entry"}, {3, "oldest entry"}, {1, "newest entry"}};
    for (const auto& [row, entry] : choices) {
        SCOPED_TRACE(entry);
        ASSERT_NO_FATAL_FAILURE(chooseHistoryRow(application.pid(), row));
        EXPECT_TRUE(eventually([&] { return clipboardHolds(entry); }));
    }
}

TEST_F(ApplicationTrayDisplayTest,
       TheMenuShortcutOpensTheQuickMenuAtThePointerAndItsChoicePastesIntoTheFrontApplication) {
    writePreferences(R"({"immediatelyPasteFromGlobalMenu": true})");
    ChildProcess application = startApplication();
    ASSERT_TRUE(eventually([&] { return ownsHistory(application); }));
    copyAndWaitForTheHistory({"older entry", "newer entry"});

    auto target = testing::PasteTarget::start(CORVALE_PASTE_TARGET);
    ASSERT_TRUE(target.has_value());
    xdotool({"mousemove", "300", "200"});
    // The shortcut is registered once the application has started; until then the key does nothing.
    openMenu(application.pid(), [] { return std::vector<std::string>{"key", "super+shift+v"}; });
    ASSERT_TRUE(showsMenus(application.pid(), 1));
    const ScreenRectangle menu = menus(application.pid()).front();
    EXPECT_EQ(std::pair(menu.x, menu.y), std::pair(300, 200));

    xdotool({"key", "Down", "Down", "Return"});
    std::optional<std::string> pasted;
    ASSERT_TRUE(eventually([&] { return (pasted = target->nextLine(100ms)).has_value(); }));
    EXPECT_EQ(*pasted, "pasted older entry");
}

}  // namespace
}  // namespace corvale
