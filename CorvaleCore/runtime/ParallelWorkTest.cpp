/*
 * Checks how indices are divided among threads: each must run once before the call returns, with
 * the caller taking part and the thread count bounded by the cores.
 */
#include "CorvaleCore/runtime/ParallelWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace corvale {
namespace {

TEST(ParallelWorkTest, EveryIndexRunsExactlyOnceBeforeTheCallReturns) {
    struct Case {
        std::size_t count;
        std::size_t grain;
    };
    // The counts sit around the edges of a run: 17 with grain 16 makes two runs, the second
    // holding only index 16. A grain of 0 is raised to 1.
    for (const Case c :
         {Case{0, 16}, Case{1, 16}, Case{15, 16}, Case{16, 16}, Case{17, 16}, Case{10'000, 64}, Case{100, 0}}) {
        std::vector<std::atomic<int>> runs(c.count);
        forEachIndexInParallel(c.count, c.grain, [&](std::size_t index) { runs[index].fetch_add(1); });
        for (std::size_t index = 0; index < c.count; ++index) {
            ASSERT_EQ(runs[index].load(), 1) << "index " << index << " of " << c.count << ", grain " << c.grain;
        }
    }
}

TEST(ParallelWorkTest, UsesTheCallingThreadAndNoMoreThreadsThanCores) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // A grain of 1 gives 1000 runs, so the cores normally set the bound. The lock is needed
    // because the set is shared.
    forEachIndexInParallel(1000, 1, [&](std::size_t) {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_TRUE(threads.contains(std::this_thread::get_id()));
    EXPECT_LE(threads.size(), std::max(1u, std::thread::hardware_concurrency()));

    // Work that fits one run stays on the calling thread.
    threads.clear();
    // (8 + 8 - 1) / 8 is one run, which leaves no helper to start.
    forEachIndexInParallel(8, 8, [&](std::size_t) {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

}  // namespace
}  // namespace corvale
