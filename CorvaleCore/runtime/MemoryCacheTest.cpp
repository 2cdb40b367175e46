/*
 * Exercises a keyed cache bounded by two limits, a number of values and a total cost. The first
 * two tests step through evictions on one thread and check which keys survive; the last lets four
 * threads insert, read and remove on one shared cache, then checks only the limits, since which
 * keys remain depends on scheduling.
 */
#include "CorvaleCore/runtime/MemoryCache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvale {
namespace {

TEST(MemoryCacheTest, DropsTheLeastRecentlyUsedValuesToKeepTheCountLimit) {
    MemoryCache<int, std::string> cache(2, 1000);
    cache.insert(1, "one", 1);
    cache.insert(2, "two", 1);
    EXPECT_EQ(cache.value(1), "one");  // 2 is now the least recently used
    cache.insert(3, "three", 1);
    EXPECT_EQ(cache.value(1), "one");
    EXPECT_EQ(cache.value(2), std::nullopt);
    EXPECT_EQ(cache.value(3), "three");
    EXPECT_EQ(cache.count(), 2u);
}

TEST(MemoryCacheTest, DropsValuesUntilTheTotalCostFits) {
    MemoryCache<int, int> cache(100, 10);
    cache.insert(1, 1, 4);
    cache.insert(2, 2, 4);
    cache.insert(3, 3, 4);  // 12 > 10: the oldest goes
    EXPECT_EQ(cache.value(1), std::nullopt);
    EXPECT_EQ(cache.totalCost(), 8u);
    cache.insert(2, 20, 1);  // replacing gives back the old cost
    EXPECT_EQ(cache.value(2), 20);
    // The replaced 4 is subtracted before the new 1 is added: 8 - 4 + 1 = 5.
    EXPECT_EQ(cache.totalCost(), 5u);
    cache.insert(4, 4, 11);  // never fits, and leaves the rest alone
    EXPECT_EQ(cache.value(4), std::nullopt);
    EXPECT_EQ(cache.count(), 2u);
    cache.remove(3);
    EXPECT_EQ(cache.totalCost(), 1u);
    cache.removeAll();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
}

TEST(MemoryCacheTest, StaysWithinItsLimitsUnderConcurrentUse) {
    MemoryCache<int, int> cache(50, 400);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&cache, thread] {
            for (int index = 0; index < 5000; ++index) {
                // 200 keys compete for 50 places, and costs run from 1 to 16, so 50 values can
                // cost more than 400 and either limit can force an eviction.
                cache.insert(index % 200, index, static_cast<std::size_t>(1 + (index + thread) % 16));
                (void)cache.value((index * 7) % 200);
                if (index % 97 == 0) cache.remove(index % 200);
            }
        });
    }
    // Joining first means the two limits are read after the last write.
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache.count(), 50u);
    EXPECT_LE(cache.totalCost(), 400u);
}

}  // namespace
}  // namespace corvale
