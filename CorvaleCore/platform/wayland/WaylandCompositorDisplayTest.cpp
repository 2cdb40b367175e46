/*
 * Runs the listing of globals against a real headless sway, then against a display name that
 * nothing serves. The first feeds the list to `chooseDataControl`, so that the choice is checked
 * on what a compositor really sends.
 */
#include "CorvaleCore/platform/wayland/WaylandCompositor.h"

#include "tests/support/HeadlessSway.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace corvale::wayland {
namespace {

// sway 1.7 offers a clipboard manager the older data-control protocol, in the version that has the
// primary selection, on its one seat.
TEST(WaylandCompositorDisplayTest, SwayOffersTheOlderDataControlWithThePrimarySelection) {
    if (!testing::HeadlessSway::canStart()) GTEST_SKIP() << "sway runs as another user, which needs root";
    const testing::HeadlessSway sway;
    // The display name is looked up inside the runtime folder, so both variables must point at
    // this sway.
    const testing::ScopedEnvironmentVariable display("WAYLAND_DISPLAY", sway.waylandDisplay());
    const testing::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", sway.runtimeFolder().string());
    const auto globals = compositorGlobals();
    ASSERT_TRUE(globals) << globals.error().description();
    const auto choice = chooseDataControl(*globals);
    ASSERT_TRUE(choice.has_value());
    // The older protocol is chosen only when the standard one is not offered, so this shows that
    // too.
    EXPECT_EQ(choice->protocol, DataControlChoice::Protocol::wlr);
    EXPECT_EQ(choice->version, 2u);
    EXPECT_TRUE(choice->offersPrimarySelection);
    // 0 is the field's default, so another value shows that a seat was found.
    EXPECT_NE(choice->seatName, 0u);
}

TEST(WaylandCompositorDisplayTest, NoCompositorFailsClearly) {
    // An empty runtime folder holds no socket, so connecting must fail.
    const testing::TemporaryDirectory empty;
    const testing::ScopedEnvironmentVariable display("WAYLAND_DISPLAY", "wayland-none");
    const testing::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", empty.path().string());
    const auto globals = compositorGlobals();
    ASSERT_FALSE(globals);
    EXPECT_EQ(globals.error().domain, ErrorDomain::wayland);
    EXPECT_NE(globals.error().description().find("wayland-none"), std::string::npos);
}

}  // namespace
}  // namespace corvale::wayland
