#include "CorvaleCore/platform/PointerClicksFactory.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 20s;  // a generous limit for events to travel through the server

/// Presses `buttons` one after the other through the XTest extension, as a user would.
void click(const std::vector<std::string>& buttons) {
    std::vector<std::string> arguments;
    for (const std::string& button : buttons) {
        arguments.push_back("click");
        arguments.push_back(button);
    }
    const testing::ProgramOutcome outcome = testing::runToEnd("/usr/bin/xdotool", arguments);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome;
}

double monotonicNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Fixture {
    ManualMainQueue queue;
    std::shared_ptr<PointerClicks> clicks;
    std::vector<PointerClick> seen;
    Subscription observation;

    Fixture() {
        auto opened = openPointerClicks(queue);
        if (!opened) ADD_FAILURE() << opened.error().description();
        clicks = opened ? *std::move(opened) : nullptr;
        if (clicks) observation = clicks->observeClicks([this](const PointerClick& click) { seen.push_back(click); });
    }

    [[nodiscard]] bool waitForClicks(std::size_t count) {
        return queue.runUntil([&] { return seen.size() >= count; }, patience);
    }
};

TEST(X11PointerClicks, LeftRightAndMiddlePressesAreClicksStampedWhenRead) {
    Fixture fixture;
    ASSERT_NE(fixture.clicks, nullptr);
    const double before = monotonicNow();
    click({"1", "3", "2"});
    ASSERT_TRUE(fixture.waitForClicks(3));
    const double after = monotonicNow();
    ASSERT_EQ(fixture.seen.size(), 3u);
    EXPECT_EQ(fixture.seen[0].button, 1);
    EXPECT_EQ(fixture.seen[1].button, 3);
    EXPECT_EQ(fixture.seen[2].button, 2);
    for (const PointerClick& seen : fixture.seen) {
        EXPECT_GE(seen.timestamp, before);
        EXPECT_LE(seen.timestamp, after);
    }
    EXPECT_LE(fixture.seen[0].timestamp, fixture.seen[1].timestamp);
}

// An open menu grabs the pointer; its clicks still count.
TEST(X11PointerClicks, PressesWhileAnotherClientGrabsThePointerAreClicks) {
    xcb_connection_t* menu = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(menu), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(menu)).data;
    const xcb_window_t window = xcb_generate_id(menu);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(menu, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(menu, window);
    const std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> grab(
        xcb_grab_pointer_reply(menu,
                               xcb_grab_pointer(menu, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr),
        &std::free);
    ASSERT_NE(grab, nullptr);
    ASSERT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);

    Fixture fixture;
    ASSERT_NE(fixture.clicks, nullptr);
    click({"1"});
    EXPECT_TRUE(fixture.waitForClicks(1));
    xcb_disconnect(menu);
}

// The wheel's presses come before the left click in the same stream; had they counted, they would
// have been delivered before it.
TEST(X11PointerClicks, WheelTurnsAreNoClicks) {
    Fixture fixture;
    ASSERT_NE(fixture.clicks, nullptr);
    click({"4", "5", "6", "7", "1"});
    ASSERT_TRUE(fixture.waitForClicks(1));
    fixture.queue.runUntilIdle();
    ASSERT_EQ(fixture.seen.size(), 1u);
    EXPECT_EQ(fixture.seen[0].button, 1);
}

// An observer whose subscription ended hears nothing more, while another one on the same monitor
// still hears the press; a dropped monitor delivers nothing, not even presses it read before.
TEST(X11PointerClicks, EndingTheObservationOrDroppingTheMonitorEndsDeliveries) {
    Fixture fixture;
    ASSERT_NE(fixture.clicks, nullptr);
    std::vector<PointerClick> other;
    Subscription otherObservation =
        fixture.clicks->observeClicks([&](const PointerClick& click) { other.push_back(click); });
    fixture.observation.reset();
    click({"1"});
    ASSERT_TRUE(fixture.queue.runUntil([&] { return !other.empty(); }, patience));
    EXPECT_TRUE(fixture.seen.empty());

    // Read and posted, but not yet delivered when the monitor is dropped: it is never delivered.
    click({"3"});
    ASSERT_TRUE(testing::eventually([&] { return fixture.queue.scheduledCount() > 0; }, patience));
    fixture.clicks.reset();
    fixture.queue.runUntilIdle();
    EXPECT_EQ(other.size(), 1u);
}

}  // namespace
}  // namespace corvale
