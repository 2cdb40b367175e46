// Entry point of the display tests: every test process gets an Xvfb server of its own and points
// DISPLAY at it before any test runs.
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Made before anything a test opens, so that it ends after all of it: the pasteboards that the
    // process keeps open until its exit still talk to the server while they close, and a server
    // gone first would end the process with SIGPIPE after its tests passed.
    static const auto server = std::make_unique<corvale::testing::XvfbServer>();
    ::setenv("DISPLAY", server->display().c_str(), 1);
    return RUN_ALL_TESTS();
}
