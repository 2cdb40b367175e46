/*
 * Checks the pure choice rule against hand-made lists of globals, so the result depends on neither
 * a running compositor nor the environment.
 */
#include "CorvaleCore/platform/ClipboardBackend.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using wayland::WaylandGlobal;

TEST(ClipboardBackendTest, WaylandOnlyWhereItsCompositorOffersDataControl) {
    // Each list holds the seat except the last, which shows that a data-control manager alone does
    // not select Wayland.
    const WaylandGlobal seat{1, "wl_seat", 8};
    const struct {
        const char* name;
        std::optional<std::vector<WaylandGlobal>> globals;
        ClipboardBackendChoice expected;
    } cases[] = {
        {"no Wayland session", std::nullopt, {ClipboardBackend::x11, false}},
        {"the standard protocol",
         std::vector{seat, {2, "ext_data_control_manager_v1", 1}},
         {ClipboardBackend::wayland, false}},
        {"the older protocol",
         std::vector{seat, {3, "zwlr_data_control_manager_v1", 2}},
         {ClipboardBackend::wayland, false}},
        {"no data-control (GNOME Shell)",
         std::vector{seat, {4, "wl_data_device_manager", 3}},
         {ClipboardBackend::x11, true}},
        {"data-control without a seat",
         std::vector<WaylandGlobal>{{5, "ext_data_control_manager_v1", 1}},
         {ClipboardBackend::x11, true}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseClipboardBackend(c.globals), c.expected);
    }
}

}  // namespace
}  // namespace corvale
