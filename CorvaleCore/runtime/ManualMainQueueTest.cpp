/*
 * Checks the manual queue through its public calls: tasks record what ran, and the tests compare
 * that record before and after pumping. The first group covers the main queue's order, virtual
 * time and repeating timers, and one test brings in a real thread. The later ones add runners,
 * which share the schedule but have their own identity, descriptor waits, end and hold. Most
 * captures are references to locals, which works because the tasks run on the test's thread while
 * those locals exist.
 */
#include "CorvaleCore/runtime/ManualMainQueue.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
    // The nested task is numbered when b runs, after c was posted, so it comes last although it is
    // due at the same time. It still counts among the four tasks of this one call.
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "posted by b"}));
    EXPECT_EQ(queue.scheduledCount(), 0u);
}

TEST(ManualMainQueueTest, DelayedTasksFireAtTheirVirtualTimeInDueOrder) {
    ManualMainQueue queue;
    std::vector<std::pair<std::string, double>> ran;
    // Makes a task that notes its name and the virtual time at which it runs. The name is captured
    // by value because the parameter is gone by then.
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

    // The clock goes from 1 to 2, and a task due exactly at the target still runs. The two tasks
    // due at 2 keep their posting order.
    queue.advance(1s);
    EXPECT_EQ(ran, (decltype(ran){{"now", 0.0}, {"half", 0.5}, {"two", 2.0}, {"two, posted later", 2.0}}));
}

TEST(ManualMainQueueTest, TaskPostedWithDelayByDelayedTaskRunsWithinTheSameAdvance) {
    ManualMainQueue queue;
    double firedAt = -1;
    // The inner delay counts from the virtual time at which the outer task runs: 1 + 1 = 2, not 3
    // + 1 after the whole advance.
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
    // The next firing would be at 2.0, beyond the 1.6 reached. Multiples of 0.5 are exact in
    // binary, so comparing the doubles for equality works.
    EXPECT_EQ(firings, (std::vector<double>{0.5, 1.0, 1.5}));

    timer.reset();
    queue.advance(10s);
    EXPECT_EQ(firings.size(), 3u);
    // The entry for 2.0 was already scheduled when the subscription ended; the pump removed it
    // without running it.
    EXPECT_EQ(queue.scheduledCount(), 0u);
}

TEST(ManualMainQueueTest, TimerThatEndsItselfFiresOnce) {
    ManualMainQueue queue;
    int firings = 0;
    // Declared ahead of the assignment so that the task can refer to the subscription that
    // controls it.
    Subscription timer;
    timer = queue.scheduleRepeating(1s, [&] {
        ++firings;
        timer.reset();
    });
    queue.advance(5s);
    EXPECT_EQ(firings, 1);
}

// A timer's subscription holds only the shared flag, unlike that of a descriptor wait, which
// refers to the queue.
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
    // A plain int is enough: the worker only posts, and the increments happen on this thread,
    // inside `runUntil`.
    int delivered = 0;
    std::thread worker([&] {
        for (int index = 0; index < 100; ++index)
            queue.post([&] { ++delivered; });
    });
    EXPECT_TRUE(queue.runUntil([&] { return delivered == 100; }, 30s));
    worker.join();
    // No 101st task exists, so this takes the path where the real-time limit passes and the
    // condition still fails.
    EXPECT_FALSE(queue.runUntil([&] { return delivered == 101; }, 10ms));
}

// The runners stand for worker queues in tests: their tasks share the main queue's schedule and
// virtual clock, and run only when the test pumps.
TEST(ManualMainQueueTest, RunnersShareTheScheduleAndTheVirtualClock) {
    ManualMainQueue queue;
    const auto worker = queue.makeTaskRunner(".history");
    // The runner's label is the application identifier followed by the suffix; `hold` and
    // `release` take the suffix alone.
    EXPECT_EQ(worker->label(), "org.corvale.Corvale.history");
    std::vector<std::string> ran;
    worker->asyncAfter(2s, [&] { ran.push_back("worker at " + std::to_string(worker->now().count())); });
    queue.postAfter(1s, [&] { ran.push_back("main at 1"); });
    worker->async([&] {
        ran.push_back("worker now");
        queue.post([&] { ran.push_back("main, posted by the worker"); });
    });
    EXPECT_TRUE(ran.empty());

    queue.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"worker now", "main, posted by the worker"}));
    queue.advance(2s);
    EXPECT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[2], "main at 1");
    // Compares only the beginning, because `std::to_string` writes the time with decimals, as
    // "2.000000".
    EXPECT_EQ(ran[3].rfind("worker at 2", 0), 0u) << ran[3];
}

TEST(ManualMainQueueTest, ARunnerIsCurrentOnlyInItsOwnTasks) {
    ManualMainQueue queue;
    const auto first = queue.makeTaskRunner(".first");
    const auto second = queue.makeTaskRunner(".second");
    std::vector<std::pair<bool, bool>> seen;  // first, second current
    const auto look = [&] { seen.emplace_back(first->isCurrent(), second->isCurrent()); };
    first->async(look);
    second->async(look);
    queue.post(look);
    // Called directly, outside any task, before the queue is pumped. It therefore gives the first
    // of the four pairs, in which neither runner is current.
    look();
    queue.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}, {false, false}}));

    // Not from another thread either, while a task of the runner runs here.
    bool currentElsewhere = true;
    // The join keeps the runner's task running while the other thread asks, so only the thread
    // differs. The flag starts as true, so the check also fails if the task never ran.
    first->async([&] { std::thread([&] { currentElsewhere = first->isCurrent(); }).join(); });
    queue.runUntilIdle();
    EXPECT_FALSE(currentElsewhere);
}

TEST(ManualMainQueueTest, AWaitRunsOnceItsDescriptorIsReadableAndNotAfterItEnded) {
    ManualMainQueue queue;
    const auto reader = queue.makeTaskRunner(".reader");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Each task adds a different amount, so the total shows which ones ran: 100 would betray the
    // ended wait and 1000 the wait for writing on the read end.
    int woken = 0;
    Subscription wait = reader->asyncWhenReadable(ends[0], [&] { ++woken; });
    Subscription ended = reader->asyncWhenReadable(ends[0], [&] { woken += 100; });
    ended.reset();
    queue.runUntilIdle();
    EXPECT_EQ(woken, 0) << "nothing to read yet";

    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    queue.runUntilIdle();
    EXPECT_EQ(woken, 1);
    // The byte is still unread and the descriptor still readable, so only the removal of the wait
    // keeps the task from running again.
    queue.runUntilIdle();
    EXPECT_EQ(woken, 1) << "a wait runs once";

    // runUntil looks at the descriptors while it waits in real time.
    Subscription again = reader->asyncWhenReadable(ends[0], [&] { ++woken; });
    EXPECT_TRUE(queue.runUntil([&] { return woken == 2; }, 20s));

    // A pipe with room is writable at once; its read end never is.
    Subscription writable = reader->asyncWhenWritable(ends[1], [&] { woken += 10; });
    Subscription notWritable = reader->asyncWhenWritable(ends[0], [&] { woken += 1000; });
    queue.runUntilIdle();
    // 1 from the first wait, 1 from the second and 10 from the writable end.
    EXPECT_EQ(woken, 12);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(ManualMainQueueTest, AnEndingRunnerRunsItsDueTasksAndDropsTheRest) {
    ManualMainQueue queue;
    auto worker = queue.makeTaskRunner(".worker");
    std::vector<std::string> ran;
    worker->async([&] { ran.push_back("due"); });
    worker->asyncAfter(1s, [&] { ran.push_back("delayed"); });
    queue.post([&] { ran.push_back("main"); });
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Subscription wait = worker->asyncWhenReadable(ends[0], [&] { ran.push_back("waited"); });

    // Runs the due task inside the destructor, without a pump. The main queue's task was posted
    // too but belongs to another owner and stays scheduled.
    worker.reset();
    EXPECT_EQ(ran, std::vector<std::string>{"due"}) << "ran at once, on the ending thread";
    // Makes the descriptor readable after the runner has gone: the pump that follows would run
    // "waited" if its wait had survived.
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    queue.advance(2s);
    EXPECT_EQ(ran, (std::vector<std::string>{"due", "main"}));
    EXPECT_EQ(queue.scheduledCount(), 0u);
    // The wait is already gone, so ending its subscription finds nothing to remove. It still has
    // to happen while the queue exists.
    wait.reset();
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(ManualMainQueueTest, AHeldRunnersTasksWaitUntilItIsReleased) {
    ManualMainQueue queue;
    const auto staging = queue.makeTaskRunner(".staging");
    const auto worker = queue.makeTaskRunner(".history");
    std::vector<std::string> ran;
    queue.hold(".staging");
    staging->async([&] { ran.push_back("staged"); });
    worker->async([&] { ran.push_back("worked"); });
    // Both tasks are due at 0. The held one is passed over without blocking the other, and the
    // clock moves on to 10.
    queue.advance(10s);
    EXPECT_EQ(ran, std::vector<std::string>{"worked"});
    queue.release(".staging");
    // Needs no further advance: the released task has been overdue since 0 and runs at the present
    // time of 10.
    queue.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"worked", "staged"}));
}

}  // namespace
}  // namespace corvale
