#include "CorvaleCore/runtime/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;

TEST(ManualMainQueueTest, RunsPostedTasksInOrderOnlyWhenPumped) {
    ManualMainQueue queue;
    std::vector<std::string> ran;
    queue.post([&] { ran.push_back("a"); });
    queue.post([&] {
        ran.push_back("b");
        queue.post([&] { ran.push_back("posted by b"); });
    });
    queue.post([&] { ran.push_back("c"); });
    EXPECT_TRUE(ran.empty());

    EXPECT_EQ(queue.runUntilIdle(), 4u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "posted by b"}));
    EXPECT_EQ(queue.scheduledCount(), 0u);
}

TEST(ManualMainQueueTest, DelayedTasksFireAtTheirVirtualTimeInDueOrder) {
    ManualMainQueue queue;
    std::vector<std::pair<std::string, double>> ran;
    auto record = [&](std::string name) { return [&, name] { ran.emplace_back(name, queue.now().count()); }; };
    queue.postAfter(2s, record("two"));
    queue.postAfter(500ms, record("half"));
    queue.postAfter(2s, record("two, posted later"));
    queue.post(record("now"));

    queue.runUntilIdle();
    EXPECT_EQ(ran, (decltype(ran){{"now", 0.0}}));

    queue.advance(1s);
    EXPECT_EQ(ran.back(), (std::pair<std::string, double>{"half", 0.5}));
    EXPECT_DOUBLE_EQ(queue.now().count(), 1.0);

    queue.advance(1s);
    EXPECT_EQ(ran, (decltype(ran){{"now", 0.0}, {"half", 0.5}, {"two", 2.0}, {"two, posted later", 2.0}}));
}

TEST(ManualMainQueueTest, TaskPostedWithDelayByDelayedTaskRunsWithinTheSameAdvance) {
    ManualMainQueue queue;
    double firedAt = -1;
    queue.postAfter(1s, [&] { queue.postAfter(1s, [&] { firedAt = queue.now().count(); }); });
    queue.advance(3s);
    EXPECT_DOUBLE_EQ(firedAt, 2.0);
    EXPECT_DOUBLE_EQ(queue.now().count(), 3.0);
}

TEST(ManualMainQueueTest, RepeatingTimerFiresEveryIntervalUntilItsSubscriptionEnds) {
    ManualMainQueue queue;
    std::vector<double> firings;
    Subscription timer = queue.scheduleRepeating(500ms, [&] { firings.push_back(queue.now().count()); });

    queue.runUntilIdle();
    EXPECT_TRUE(firings.empty());
    queue.advance(1600ms);
    EXPECT_EQ(firings, (std::vector<double>{0.5, 1.0, 1.5}));

    timer.reset();
    queue.advance(10s);
    EXPECT_EQ(firings.size(), 3u);
    EXPECT_EQ(queue.scheduledCount(), 0u);
}

TEST(ManualMainQueueTest, TimerThatEndsItselfFiresOnce) {
    ManualMainQueue queue;
    int firings = 0;
    Subscription timer;
    timer = queue.scheduleRepeating(1s, [&] {
        ++firings;
        timer.reset();
    });
    queue.advance(5s);
    EXPECT_EQ(firings, 1);
}

TEST(ManualMainQueueTest, TimerSubscriptionMayOutliveTheQueue) {
    Subscription timer;
    {
        ManualMainQueue queue;
        timer = queue.scheduleRepeating(1s, [] {});
    }
    timer.reset();  // must not touch the destroyed queue
}

TEST(ManualMainQueueTest, RunUntilWaitsForTasksPostedFromOtherThreads) {
    ManualMainQueue queue;
    int delivered = 0;
    std::thread worker([&] {
        for (int index = 0; index < 100; ++index)
            queue.post([&] { ++delivered; });
    });
    EXPECT_TRUE(queue.runUntil([&] { return delivered == 100; }, 30s));
    worker.join();
    EXPECT_FALSE(queue.runUntil([&] { return delivered == 101; }, 10ms));
}

}  // namespace
}  // namespace corvale
