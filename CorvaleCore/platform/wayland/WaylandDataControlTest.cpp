/*
 * Checks `chooseDataControl` against hand-made lists of globals, with no compositor: each row
 * gives a list and the exact choice it must lead to, or none.
 */
#include "CorvaleCore/platform/wayland/WaylandDataControl.h"

#include <gtest/gtest.h>

namespace corvale::wayland {
namespace {

using Protocol = DataControlChoice::Protocol;

TEST(WaylandDataControlTest, TheStandardProtocolComesFirstThenTheOlderOneOnTheFirstSeat) {
    struct Case {
        const char* name;
        std::vector<WaylandGlobal> globals;
        std::optional<DataControlChoice> expected;
    };
    const WaylandGlobal seat{3, "wl_seat", 8};
    // Its name is higher than the first seat's, yet the row that lists it first expects 9: the
    // order of the list decides, not the number.
    const WaylandGlobal secondSeat{9, "wl_seat", 8};
    const WaylandGlobal ext{5, "ext_data_control_manager_v1", 1};
    // Advertised at 4 but expected back as 1, as the seats advertised at 8 are: a choice carries
    // the version to bind, not the one on offer.
    const WaylandGlobal newerExt{5, "ext_data_control_manager_v1", 4};
    const WaylandGlobal wlr2{6, "zwlr_data_control_manager_v1", 2};
    const WaylandGlobal wlr1{6, "zwlr_data_control_manager_v1", 1};
    const WaylandGlobal other{7, "wl_compositor", 5};
    const Case cases[] = {
        {"both: ext", {other, seat, wlr2, ext}, DataControlChoice{Protocol::ext, 5, 1, 3, 1, true}},
        {"ext newer than spoken", {seat, newerExt}, DataControlChoice{Protocol::ext, 5, 1, 3, 1, true}},
        {"wlr with the primary selection", {seat, wlr2}, DataControlChoice{Protocol::wlr, 6, 2, 3, 1, true}},
        {"wlr without it", {wlr1, seat}, DataControlChoice{Protocol::wlr, 6, 1, 3, 1, false}},
        {"the first of two seats", {secondSeat, seat, ext}, DataControlChoice{Protocol::ext, 5, 1, 9, 1, true}},
        {"no data-control", {seat, other}, std::nullopt},
        {"no seat", {ext, wlr2}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, since all rows share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseDataControl(c.globals), c.expected);
    }
}

}  // namespace
}  // namespace corvale::wayland
