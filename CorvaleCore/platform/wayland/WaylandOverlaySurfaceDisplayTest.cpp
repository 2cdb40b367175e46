#include "CorvaleCore/platform/wayland/WaylandOverlaySurface.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/HeadlessKWin.h"
#include "tests/support/HeadlessSway.h"
#include "tests/support/TestCompositor.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstring>
#include <sstream>

namespace corvale {
namespace {

using namespace std::chrono_literals;

/// The colour of the pixel at `x`, `y` of the output, read from a screenshot that grim takes in
/// the binary PPM format; nothing when it cannot be taken.
std::optional<std::array<int, 3>> pixelOnScreen(int x, int y) {
    const auto shot = testing::runToEnd("/usr/bin/grim", {"-t", "ppm", "-"});
    if (shot.exitStatus != std::optional<int>(0)) return std::nullopt;
    std::istringstream stream(shot.output);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    stream >> magic >> width >> height >> maximum;
    stream.get();
    if (magic != "P6" || x >= width || y >= height) return std::nullopt;
    const std::size_t offset = static_cast<std::size_t>(stream.tellg()) + (static_cast<std::size_t>(y) * width + x) * 3;
    if (offset + 3 > shot.output.size()) return std::nullopt;
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(shot.output[offset + index]); };
    return std::array<int, 3>{byte(0), byte(1), byte(2)};
}

// The overlay covers the output, shows its picture where it is told, and takes the keyboard at
// once: keys typed meanwhile reach it, not the window beneath.
TEST(WaylandOverlaySurfaceDisplayTest, ShowsItsPictureOverTheOutputAndTakesTheKeys) {
    if (!testing::HeadlessSway::canStart()) GTEST_SKIP() << "sway runs as another user, which needs root";
    const testing::HeadlessSway sway;
    sway.enter();
    ManualMainQueue queue;
    std::optional<std::array<int, 3>> size;
    std::vector<OverlayKeyPress> keys;
    OverlaySurface::Handlers handlers;
    handlers.resized = [&](int width, int height, int scale) { size = {width, height, scale}; };
    handlers.keyPressed = [&](const OverlayKeyPress& press) { keys.push_back(press); };
    auto overlay = wayland::WaylandOverlaySurface::open(queue, handlers, serialQueues());
    ASSERT_TRUE(overlay) << overlay.error().description();
    ASSERT_NE(*overlay, nullptr) << "sway offers layer-shell";
    ASSERT_TRUE(queue.runUntil([&] { return size.has_value(); }, 10s));
    EXPECT_GT((*size)[0], 400);
    EXPECT_GT((*size)[1], 300);
    EXPECT_EQ((*size)[2], 1);

    // Opaque red, premultiplied ARGB in the machine's order.
    OverlayImage red{.width = 100, .height = 50, .stride = 400, .pixels = Bytes(100 * 50 * 4)};
    for (std::size_t pixel = 0; pixel < 100 * 50; ++pixel) {
        const std::uint32_t argb = 0xFFFF0000;
        std::memcpy(red.pixels.data() + pixel * 4, &argb, 4);
    }
    (*overlay)->show(red, 200, 100);
    EXPECT_TRUE(testing::eventually([&] { return pixelOnScreen(250, 125) == std::array<int, 3>{255, 0, 0}; }));
    EXPECT_NE(pixelOnScreen(150, 125), (std::array<int, 3>{255, 0, 0})) << "only the picture is drawn";

    // wtype's first key after it makes its keyboard may be lost: a pause first.
    ASSERT_EQ(testing::runToEnd("/usr/bin/wtype", {"-s", "300", "-k", "Down", "-k", "Return", "x"}).exitStatus,
              std::optional<int>(0));
    ASSERT_TRUE(queue.runUntil([&] { return keys.size() >= 3; }, 10s));
    EXPECT_EQ(keys[0].keysym, static_cast<std::uint32_t>(XKB_KEY_Down));
    EXPECT_EQ(keys[1].keysym, static_cast<std::uint32_t>(XKB_KEY_Return));
    EXPECT_EQ(keys[2].text, "x");
}

// KWin offers layer-shell too: the overlay is made and given the output's size. (Headless KWin
// has neither a screenshot protocol nor a virtual keyboard to look further.)
TEST(WaylandOverlaySurfaceDisplayTest, KWinGivesTheOverlayTheOutput) {
    if (!testing::HeadlessKWin::isInstalled()) GTEST_SKIP() << "KWin is not installed";
    const testing::HeadlessKWin kwin;
    kwin.enter();
    ManualMainQueue queue;
    std::optional<std::array<int, 3>> size;
    OverlaySurface::Handlers handlers;
    handlers.resized = [&](int width, int height, int scale) { size = {width, height, scale}; };
    auto overlay = wayland::WaylandOverlaySurface::open(queue, handlers, serialQueues());
    ASSERT_TRUE(overlay) << overlay.error().description();
    ASSERT_NE(*overlay, nullptr) << "KWin offers layer-shell";
    ASSERT_TRUE(queue.runUntil([&] { return size.has_value(); }, 10s));
    EXPECT_GT((*size)[0], 400);
    EXPECT_GT((*size)[1], 300);
}

// A compositor without layer-shell gives no overlay.
TEST(WaylandOverlaySurfaceDisplayTest, WithoutLayerShellThereIsNone) {
    const testing::TestCompositor compositor;
    compositor.enter();
    ManualMainQueue queue;
    auto overlay = wayland::WaylandOverlaySurface::open(queue, {}, serialQueues());
    ASSERT_TRUE(overlay) << overlay.error().description();
    EXPECT_EQ(*overlay, nullptr);
}

}  // namespace
}  // namespace corvale
