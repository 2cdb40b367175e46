#pragma once

#include <chrono>
#include <functional>

namespace corvale::testing {

/// Waits until `condition` holds, looking every few milliseconds, for work that another process or
/// thread does in its own time. The limit only keeps a broken run from hanging; it is no timing
/// assertion. Returns whether `condition` held.
[[nodiscard]] bool eventually(const std::function<bool()>& condition,
                              std::chrono::steady_clock::duration limit = std::chrono::seconds(20));

}  // namespace corvale::testing
