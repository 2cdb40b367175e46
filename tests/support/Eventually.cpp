/*
 * Calls the look again and again, with a short sleep in between, until it succeeds or the time is
 * up.
 */
#include "tests/support/Eventually.h"

#include <thread>

namespace corvale::testing {

::testing::AssertionResult lookUntilSuccess(const std::function<::testing::AssertionResult()>& look,
                                            std::chrono::steady_clock::duration limit) {
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        ::testing::AssertionResult outcome = look();
        if (outcome) return outcome;
        const auto waited = std::chrono::steady_clock::now() - start;
        // Tested only after a failed look, so there is at least one look even with a limit of
        // zero, and a late success still counts.
        if (waited > limit) {
            const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(waited).count();
            const char* reason = outcome.message();
            return ::testing::AssertionFailure()
                   << "still not so after " << seconds << " s" << (*reason ? ": " : "") << reason;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace corvale::testing
