// Entry point of the display tests: every test process gets an Xvfb server of its own and points
// DISPLAY at it before any test runs.
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    auto server = std::make_unique<corvale::testing::XvfbServer>();
    ::setenv("DISPLAY", server->display().c_str(), 1);
    return RUN_ALL_TESTS();
}
