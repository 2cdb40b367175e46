/*
 * Exercises `SerialQueue` with real threads, pipes and the steady clock: task order, delays, waits
 * on descriptors, and what happens to pending work when the queue goes away. Tasks record what
 * they did in locals of the test, which the test thread reads back after a promise, a `sync` call
 * or the queue's destruction has ordered the two threads. An empty `sync` serves as a barrier: it
 * returns once the tasks submitted before it have run.
 */
#include "CorvaleCore/runtime/SerialQueue.h"

#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueueTest, LabelIsTheApplicationIdentifierAndSuffix) {
    SerialQueue queue(".history");
    EXPECT_EQ(queue.label(), "org.corvale.Corvale.history");
}

TEST(SerialQueueTest, RunsTasksOneAtATimeInSubmissionOrderUnderLoad) {
    constexpr int producers = 4;
    constexpr int tasksPerProducer = 5000;
    std::vector<std::vector<int>> seen(producers);
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    {
        SerialQueue queue(".test");
        std::vector<std::thread> threads;
        for (int producer = 0; producer < producers; ++producer) {
            threads.emplace_back([&, producer] {
                for (int index = 0; index < tasksPerProducer; ++index) {
                    queue.async([&, producer, index] {
                        // A task raises the counter on entry and lowers it at its end, so a
                        // previous value other than 0 means that another task was still inside.
                        if (running.fetch_add(1) != 0) overlapped = true;
                        EXPECT_TRUE(queue.isCurrent());
                        // Needs no lock as long as tasks run one at a time. Order is checked per
                        // producer, because how the four producers interleave is left to the
                        // scheduler.
                        seen[producer].push_back(index);
                        running.fetch_sub(1);
                    });
                }
            });
        }
        // Joining first puts all 4 * 5000 = 20000 submissions ahead of the barrier below.
        for (auto& thread : threads)
            thread.join();
        queue.sync([] {});
    }
    EXPECT_FALSE(overlapped);
    for (const auto& indices : seen) {
        ASSERT_EQ(indices.size(), static_cast<std::size_t>(tasksPerProducer));
        for (int index = 0; index < tasksPerProducer; ++index)
            ASSERT_EQ(indices[index], index);
    }
}

TEST(SerialQueueTest, DelayedTaskRunsAfterItsDelayAndAfterLaterImmediateTasks) {
    SerialQueue queue(".test");
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> delayedRan;
    const auto submitted = std::chrono::steady_clock::now();
    // Written without the mutex; `set_value` and the wait on its future make the write visible to
    // the test thread.
    std::chrono::steady_clock::time_point ranAt;
    queue.asyncAfter(50ms, [&] {
        ranAt = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex);
        order.push_back(2);
        delayedRan.set_value();
    });
    queue.async([&] {
        std::lock_guard lock(mutex);
        order.push_back(1);
    });
    delayedRan.get_future().wait();
    // Only a lower bound is checked, so a busy machine that runs the task late does not fail the
    // test.
    EXPECT_GE(ranAt - submitted, 50ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SerialQueueTest, DestructionRunsDueTasksAndDropsDelayedOnes) {
    std::atomic<int> dueRan = 0;
    std::atomic<bool> delayedRan = false;
    {
        SerialQueue queue(".test");
        queue.asyncAfter(1h, [&] { delayedRan = true; });
        for (int index = 0; index < 100; ++index)
            queue.async([&] { ++dueRan; });
    }
    EXPECT_EQ(dueRan, 100);
    EXPECT_FALSE(delayedRan);
}

TEST(SerialQueueTest, QueueDestroyedByItsOwnTaskFinishesItsDueTasks) {
    auto queue = std::make_shared<SerialQueue>(".test");
    std::promise<void> bothSubmitted;
    std::promise<void> lastRan;
    // The gate holds this task until the second one is submitted; otherwise `queue` could be null
    // when the test thread calls `async` on it again. `share()` keeps the lambda copyable, which a
    // plain future would not.
    queue->async([&queue, submitted = bothSubmitted.get_future().share()] {
        submitted.wait();
        queue.reset();
    });
    queue->async([&lastRan] { lastRan.set_value(); });
    bothSubmitted.set_value();
    // The time limit turns a lost task into a failed expectation.
    EXPECT_EQ(lastRan.get_future().wait_for(30s), std::future_status::ready);
}

/// Both ends of a pipe.
struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    Pipe() {
        int descriptors[2];
        // A constructor cannot use the `ASSERT_` macros, which return from the function.
        if (::pipe2(descriptors, O_CLOEXEC) != 0) std::abort();
        readEnd.reset(descriptors[0]);
        writeEnd.reset(descriptors[1]);
    }
};

TEST(SerialQueueTest, ReadableWaitRunsOnceWhenDataArrivesWhileOtherTasksGoOn) {
    SerialQueue queue(".test");
    Pipe pipe;
    std::atomic<int> readableRuns = 0;
    std::promise<char> received;
    // Declared after `pipe`, so it is destroyed first and the wait ends before the descriptor
    // closes.
    Subscription wait = queue.asyncWhenReadable(pipe.readEnd.get(), [&] {
        ++readableRuns;
        char byte = 0;
        EXPECT_EQ(::read(pipe.readEnd.get(), &byte, 1), 1);
        received.set_value(byte);
    });
    // The wait blocks nothing: other tasks run while the pipe is empty.
    int value = 0;
    queue.sync([&] { value = 1; });
    EXPECT_EQ(value, 1);
    EXPECT_EQ(readableRuns, 0);

    ASSERT_EQ(::write(pipe.writeEnd.get(), "x", 1), 1);
    EXPECT_EQ(received.get_future().get(), 'x');
    // Makes the pipe readable a second time; a wait that stayed registered could run again and
    // raise the count to 2.
    ASSERT_EQ(::write(pipe.writeEnd.get(), "y", 1), 1);
    queue.sync([] {});
    EXPECT_EQ(readableRuns, 1);
}

TEST(SerialQueueTest, ReadableWaitReportsTheEndOfTheStream) {
    SerialQueue queue(".test");
    Pipe pipe;
    std::promise<ssize_t> readResult;
    Subscription wait = queue.asyncWhenReadable(pipe.readEnd.get(), [&] {
        char byte = 0;
        readResult.set_value(::read(pipe.readEnd.get(), &byte, 1));
    });
    // Closing the only write end of the empty pipe makes `read` return 0.
    pipe.writeEnd.reset();
    EXPECT_EQ(readResult.get_future().get(), 0);
}

TEST(SerialQueueTest, WritableWaitRunsOnceAFullPipeHasRoomAgain) {
    SerialQueue queue(".test");
    Pipe pipe;
    // Without this the filling loop would block on the full pipe; now `write` returns -1 there and
    // the loop ends.
    ASSERT_EQ(::fcntl(pipe.writeEnd.get(), F_SETFL, O_NONBLOCK), 0);
    const std::vector<char> block(4096, 'x');
    while (::write(pipe.writeEnd.get(), block.data(), block.size()) > 0) {
    }
    std::atomic<int> writableRuns = 0;
    std::promise<void> writable;
    Subscription wait = queue.asyncWhenWritable(pipe.writeEnd.get(), [&] {
        ++writableRuns;
        writable.set_value();
    });
    queue.sync([] {});
    EXPECT_EQ(writableRuns, 0);  // still full

    std::vector<char> drained(1 << 20);
    // A short read ends the loop, so the blocking read end is not read again once empty. With a
    // capacity of 64 KiB, the first read returns 65536 of the 1048576 bytes asked for and is the
    // last.
    while (::read(pipe.readEnd.get(), drained.data(), drained.size()) == static_cast<ssize_t>(drained.size())) {
    }
    writable.get_future().wait();
    queue.sync([] {});
    EXPECT_EQ(writableRuns, 1);
}

TEST(SerialQueueTest, EndedWaitNeverRuns) {
    std::atomic<bool> ran = false;
    SerialQueue queue(".test");
    Pipe pipe;
    Subscription wait = queue.asyncWhenReadable(pipe.readEnd.get(), [&] { ran = true; });
    queue.sync([] {});
    wait.reset();
    ASSERT_EQ(::write(pipe.writeEnd.get(), "x", 1), 1);
    queue.sync([] {});
    EXPECT_FALSE(ran);
}

TEST(SerialQueueTest, WaitStillPendingWhenTheQueueEndsIsDropped) {
    Pipe pipe;
    auto captured = std::make_shared<int>(0);
    Subscription wait;  // outlives the queue; ending it afterwards is harmless
    {
        SerialQueue queue(".test");
        wait = queue.asyncWhenReadable(pipe.readEnd.get(), [captured] { *captured = 1; });
    }
    EXPECT_EQ(*captured, 0);
    // The task's copy had made the count 2.
    EXPECT_EQ(captured.use_count(), 1);  // the dropped task released what it held
    wait.reset();
}

TEST(SerialQueueTest, SyncWaitsForTheTask) {
    SerialQueue queue(".test");
    int value = 0;
    queue.sync([&] { value = 42; });
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(queue.isCurrent());
}

}  // namespace
}  // namespace corvale
