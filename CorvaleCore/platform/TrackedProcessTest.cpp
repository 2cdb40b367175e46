/*
 * Runs real child processes to check that a tracker recognises the end of exactly the process it
 * was given, told by identifier and start time. The first case counts process table reads around
 * repeated questions to one tracker; the second builds a new tracker for each question, so each
 * answer comes from construction and a single ask.
 */
#include "CorvaleCore/platform/TrackedProcess.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "tests/support/CountingProcessTable.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace corvale {
namespace {

TEST(TrackedProcessTest, TellsWhenItsProcessEndsWithoutReadingProc) {
    const auto processes = std::make_shared<testing::CountingProcessTable>();
    Result<ChildProcess> child = ChildProcess::spawn("/bin/sleep", {"600"});
    ASSERT_TRUE(child.has_value());
    const std::optional<std::uint64_t> startTime = processes->startTime(child->pid());
    ASSERT_TRUE(startTime.has_value());

    const TrackedProcess tracked(child->pid(), *startTime, processes);
    EXPECT_TRUE(tracked.tellsEndWithoutProc()) << "it says so before it is asked";
    // Taken after construction, because the constructor itself reads the start time once.
    const int readsAfterStart = processes->reads();
    for (int ask = 0; ask < 10; ++ask)
        EXPECT_FALSE(tracked.hasEnded());
    EXPECT_EQ(processes->reads(), readsAfterStart) << "asking reads nothing in /proc";

    // Ended but not yet collected by its parent: a zombie has ended too.
    ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
    // SIGKILL takes effect asynchronously, so the end is polled for up to 20 seconds; the loop
    // stops at the first true answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tracked.hasEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(tracked.hasEnded());
    child->killAndReap();
    EXPECT_TRUE(tracked.hasEnded());
}

TEST(TrackedProcessTest, AnotherProcessUnderTheSameIdentifierIsNotIt) {
    const auto processes = std::make_shared<ProcessTable>();
    Result<ChildProcess> child = ChildProcess::spawn("/bin/sleep", {"600"});
    ASSERT_TRUE(child.has_value());
    const std::uint64_t startTime = processes->startTime(child->pid()).value_or(0);
    ASSERT_NE(startTime, 0u);
    // One tick more than the real start time makes the key name another process, so the child
    // counts as ended although it still runs.
    EXPECT_TRUE(TrackedProcess(child->pid(), startTime + 1, processes).hasEnded()) << "a later start time";
    EXPECT_TRUE(TrackedProcess(child->pid(), 0, processes).hasEnded()) << "an unknown start time";
    EXPECT_TRUE(TrackedProcess(child->pid(), 0, processes).tellsEndWithoutProc()) << "a known end needs no /proc";
    EXPECT_FALSE(TrackedProcess(child->pid(), startTime, processes).hasEnded());
    child->killAndReap();
    EXPECT_TRUE(TrackedProcess(child->pid(), startTime, processes).hasEnded()) << "tracked after it ended";
}

}  // namespace
}  // namespace corvale
