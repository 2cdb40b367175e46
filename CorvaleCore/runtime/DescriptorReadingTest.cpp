/*
 * Drives `readToEnd` over real descriptors while the test decides when anything runs. A `Feed`
 * joins a pipe to a runner of a manual queue, so the test alternates between writing bytes or
 * closing the writing end and pumping the queue, then looks at `result`. The result stays empty
 * until the reader has answered, which lets each test tell "not finished yet" from success and
 * from failure. Timeouts elapse on the queue's virtual clock, so the idle limits cost no real
 * waiting.
 */
#include "CorvaleCore/runtime/DescriptorReading.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

namespace corvale {
namespace {

using namespace std::chrono_literals;

/// A pipe whose reading end goes to the reader and whose writing end the test feeds, with the
/// reader on the manual queue's runner: everything happens when the test pumps.
struct Feed {
    Feed() {
        int ends[2];
        // EXPECT rather than ASSERT, because the fatal assertions of GoogleTest return from the
        // function, which a constructor does not allow.
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
    }

    // Moves `readEnd` into the reader, so it can start only once per feed. The callback writes
    // through `this`, so the feed must stay where it is until the queue has stopped running tasks.
    void start(std::size_t byteLimit, Duration idleLimit = 30s) {
        readToEnd(*runner, queue, std::move(readEnd), byteLimit, idleLimit, "read the fed data",
                  [this](Result<Bytes> read) { result = std::move(read); });
    }
    void write(std::string_view text) { ASSERT_TRUE(writeAll(writeEnd.get(), byteViewOf(text), "feed")); }

    // Declared before the runner and therefore destroyed after it: the runner's destructor still
    // calls into the queue.
    ManualMainQueue queue;
    std::unique_ptr<TaskRunner> runner = queue.makeTaskRunner(".transfers");
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    std::optional<Result<Bytes>> result;
};

TEST(DescriptorReadingTest, ReadsWhatArrivesUntilTheEndWithoutWaitingForIt) {
    Feed feed;
    feed.start(100);
    feed.write("first ");
    feed.queue.runUntilIdle();
    EXPECT_FALSE(feed.result.has_value());
    feed.write("second");
    feed.queue.runUntilIdle();
    EXPECT_FALSE(feed.result.has_value()) << "no end yet";
    feed.writeEnd.reset();
    feed.queue.runUntilIdle();
    ASSERT_TRUE(feed.result.has_value());
    EXPECT_EQ(*feed.result, Result<Bytes>(bytesOf("first second")));
    // The 60 s go well past the 30 s idle limit, so a timeout still pending would fire here.
    // `advance` returns the number of tasks run, which shows that no others were left.
    EXPECT_EQ(feed.queue.advance(60s), 1u) << "only the last progress check is left, and it does nothing";
}

TEST(DescriptorReadingTest, DataOverTheLimitIsRefusedAndDataAtTheLimitTaken) {
    // One below, at and one above the limit of 100, then a size that no single part of the loop
    // can carry.
    for (const std::size_t size : {std::size_t{99}, std::size_t{100}, std::size_t{101}, std::size_t{200'000}}) {
        SCOPED_TRACE(size);
        Feed feed;
        feed.start(100);
        // The pipe takes 64 KiB before its writer would wait; the rest follows as the reader reads.
        const std::string data(size, 'x');
        std::size_t fed = 0;
        // Writer and reader share this thread, so a write that blocked would never be relieved.
        // Parts of 32,768 bytes with a pump after each stay below the pipe's capacity. The loop
        // also stops at the first answer, as a refusal may come long before all 200,000 bytes are
        // fed.
        while (fed < data.size() && !feed.result) {
            const std::size_t part = std::min<std::size_t>(data.size() - fed, 32'768);
            feed.write(std::string_view(data).substr(fed, part));
            fed += part;
            feed.queue.runUntilIdle();
        }
        feed.writeEnd.reset();
        feed.queue.runUntilIdle();
        ASSERT_TRUE(feed.result.has_value());
        if (size <= 100) {
            ASSERT_TRUE(*feed.result);
            EXPECT_EQ(feed.result->value().size(), size);
        } else {
            ASSERT_FALSE(*feed.result);
            EXPECT_EQ(feed.result->error().code, EFBIG);
            EXPECT_NE(feed.result->error().description().find("read the fed data"), std::string::npos);
        }
    }
}

TEST(DescriptorReadingTest, AFeedThatStaysSilentForTheIdleLimitIsGivenUp) {
    Feed feed;
    feed.start(100, 10s);
    // The byte arrives at virtual time 9 and the next look is at 18: more than 10 s after the
    // start, but only 9 s after the byte. The limit must therefore count from the latest data. At
    // 29 the silence has lasted 20 s and the reader must have given up.
    feed.queue.advance(9s);
    feed.write("a");
    feed.queue.advance(9s);
    EXPECT_FALSE(feed.result.has_value()) << "a byte came within the limit";
    feed.queue.advance(11s);
    ASSERT_TRUE(feed.result.has_value());
    ASSERT_FALSE(*feed.result);
    EXPECT_EQ(feed.result->error().code, ETIMEDOUT);
}

TEST(DescriptorReadingTest, AFileIsReadWholeAndAnEndedRunnerAnswersNothing) {
    Feed feed;
    auto file = sealedMemoryFile(byteViewOf("from a file"), "file");
    ASSERT_TRUE(file);
    std::optional<Result<Bytes>> read;
    readToEnd(*feed.runner, feed.queue, *std::move(file), 100, 30s, "read", [&](Result<Bytes> got) { read = got; });
    feed.queue.runUntilIdle();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, Result<Bytes>(bytesOf("from a file")));

    feed.start(100);
    // Ending the runner runs its due tasks and drops its waits. The writing end closes only
    // afterwards, so no task of the runner is left to notice the end of the data.
    feed.runner.reset();
    feed.writeEnd.reset();
    feed.queue.runUntilIdle();
    EXPECT_FALSE(feed.result.has_value());
}

}  // namespace
}  // namespace corvale
