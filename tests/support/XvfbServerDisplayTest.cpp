/*
 * Connects to X displays through xcb to check that the test process has a working server, and that
 * a second one coexists with it until destroyed.
 */
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace corvale::testing {
namespace {

bool canConnect(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0 && xcb_get_setup(connection) != nullptr;
    // xcb_connect returns an object even when it fails, so both outcomes need the disconnect.
    xcb_disconnect(connection);
    return connected;
}

TEST(XvfbServerDisplayTest, TestProcessRunsAgainstItsOwnServer) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(canConnect(display));
}

TEST(XvfbServerDisplayTest, SecondServerGetsAnotherDisplayAndGoesAwayWhenDestroyed) {
    std::string display;
    {
        XvfbServer server;
        display = server.display();
        EXPECT_NE(display, std::getenv("DISPLAY"));
        EXPECT_TRUE(canConnect(display));
    }
    // The destructor has waited for the process to exit, so no retry is needed.
    EXPECT_FALSE(canConnect(display));
}

}  // namespace
}  // namespace corvale::testing
