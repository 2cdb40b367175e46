#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace corvale::testing {

/// Waits until `look` succeeds, looking every few milliseconds, for work that another process or
/// thread does in its own time. Each look answers a Boolean or an `AssertionResult`; a failed look
/// only means "not yet", so a look never fails the test itself: it says why not yet
/// (`AssertionFailure() << ...`), and that reason is reported once, with the last look, when the
/// wait runs out. The limit only keeps a broken run from hanging; it is no timing assertion.
/// Returns the first success or the last failure, for `ASSERT_TRUE`/`EXPECT_TRUE`.
[[nodiscard]] ::testing::AssertionResult lookUntilSuccess(const std::function<::testing::AssertionResult()>& look,
                                                          std::chrono::steady_clock::duration limit);

template <typename Look>
[[nodiscard]] ::testing::AssertionResult eventually(
    Look&& look, std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
    return lookUntilSuccess([&] { return ::testing::AssertionResult(look()); }, limit);
}

}  // namespace corvale::testing
