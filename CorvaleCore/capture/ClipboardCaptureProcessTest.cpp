/*
 * Checks the runner against two kinds of helper: the real one, reading a file-backed pasteboard
 * written by the test, and shell scripts that flood, grow, hang or exit early. The deadline test
 * runs the queue on a manual clock; the other reads answer through a promise on which the test
 * thread waits. Each script leaves its process id in a file of the fixture's folder, from which
 * expectHelperGone tells whether the child was killed and reaped.
 */
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <future>

namespace corvale {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// Runs one read and waits for its completion.
Result<ClipboardReadResult> readNow(ClipboardReading& reader, const ClipboardReadRequest& request) {
    // Blocks the calling thread until the completion has filled the promise, so it suits runners
    // whose queue has a thread of its own, not one driven by a manual clock.
    std::promise<Result<ClipboardReadResult>> done;
    reader.read(request, [&](Result<ClipboardReadResult> result) { done.set_value(std::move(result)); });
    return done.get_future().get();
}

// waitpid fails with ECHILD only when this process has no children at all. A result of 0, a child
// still running, and a process id, a child that had exited but was not reaped, both count as
// unreaped.
bool hasUnreapedChildren() { return !(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD); }

NewPasteboardItem itemWith(std::initializer_list<std::pair<std::string, Bytes>> representations) {
    NewPasteboardItem item;
    for (const auto& [type, data] : representations)
        EXPECT_TRUE(item.setData(data, type));
    return item;
}

/// The real helper reading a file-backed clipboard that this process writes.
class CaptureHelperProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = openPasteboard("file:" + (folder / "board").string());
        ASSERT_TRUE(opened) << opened.error().message;
        board = *opened;
    }

    // The change count is taken when the request is made, so a test writes first and calls this
    // afterwards; a write in between makes the request stale.
    ClipboardReadRequest requestFor(std::int64_t byteLimit = 1 << 20, bool originOnly = false) {
        return ClipboardReadRequest::make(board->name(), board->changeCount(), false, byteLimit, originOnly);
    }

    testing::TemporaryDirectory folder;
    std::shared_ptr<Pasteboard> board;
    std::shared_ptr<ClipboardCaptureProcess> runner = ClipboardCaptureProcess::make();
};

TEST_F(CaptureHelperProcessTest, ReadsTextImageAndSeveralItemsByteForByte) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
    ASSERT_TRUE(testing::writeAndWait(
        *board, {itemWith({{"public.utf8-plain-text", bytesOf("first ✓")}, {"public.html", bytesOf("<b>first</b>")}}),
                 itemWith({{"public.png", png}})}));
    const auto result = readNow(*runner, requestFor());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->changeCount, board->changeCount());
    EXPECT_EQ(result->origin, std::nullopt);
    EXPECT_EQ(result->rejection, std::nullopt);
    ASSERT_TRUE(result->item);
    ASSERT_EQ(result->item->pasteboardItems().size(), 2u);
    EXPECT_EQ(result->item->text(), "first ✓");
    ASSERT_NE(result->item->pasteboardItems()[0].data("public.html"), nullptr);
    EXPECT_EQ(*result->item->pasteboardItems()[0].data("public.html"), bytesOf("<b>first</b>"));
    ASSERT_NE(result->item->pasteboardItems()[1].data("public.png"), nullptr);
    EXPECT_EQ(*result->item->pasteboardItems()[1].data("public.png"), png);
    EXPECT_FALSE(hasUnreapedChildren());
}

TEST_F(CaptureHelperProcessTest, OriginOnlyReadCarriesTheTokenAndNoItem) {
    ASSERT_TRUE(testing::writeAndWait(
        *board, {itemWith({{"public.utf8-plain-text", bytesOf("restored")},
                           {std::string(ClipboardItem::originPasteboardType), bytesOf("TOKEN-1")}})}));
    const auto originOnly = readNow(*runner, requestFor(1 << 20, true));
    ASSERT_TRUE(originOnly) << originOnly.error().message;
    EXPECT_EQ(originOnly->origin, "TOKEN-1");
    EXPECT_EQ(originOnly->item, std::nullopt);

    // A full read of the application's own write keeps no item either.
    const auto full = readNow(*runner, requestFor());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->origin, "TOKEN-1");
    EXPECT_EQ(full->item, std::nullopt);
}

TEST_F(CaptureHelperProcessTest, OverBudgetReadCarriesTheRejectionText) {
    ASSERT_TRUE(testing::writeAndWait(*board, {itemWith({{"public.utf8-plain-text", Bytes(100, 'x')}})}));
    // 99 bytes of budget against 100 of text. The read itself succeeds: the refusal travels as
    // text inside the result, not as an error.
    const auto result = readNow(*runner, requestFor(99));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->item, std::nullopt);
    ASSERT_TRUE(result->rejection);
    EXPECT_FALSE(result->rejection->empty());
}

TEST_F(CaptureHelperProcessTest, ChangedCountFailsTheRead) {
    ASSERT_TRUE(testing::writeAndWait(*board, {itemWith({{"public.utf8-plain-text", bytesOf("a")}})}));
    // Made between the two writes, so it carries the count of the first one and no longer matches
    // the pasteboard when the helper runs.
    auto request = requestFor();
    ASSERT_TRUE(testing::writeAndWait(*board, {itemWith({{"public.utf8-plain-text", bytesOf("b")}})}));
    EXPECT_FALSE(readNow(*runner, request));  // the helper exits with status 3 and prints nothing
    EXPECT_FALSE(hasUnreapedChildren());
}

TEST_F(CaptureHelperProcessTest, SecondReadWhileOneRunsIsBusy) {
    ASSERT_TRUE(testing::writeAndWait(*board, {itemWith({{"public.utf8-plain-text", bytesOf("a")}})}));
    std::promise<Result<ClipboardReadResult>> first;
    std::promise<Result<ClipboardReadResult>> second;
    runner->read(requestFor(), [&](auto result) { first.set_value(std::move(result)); });
    runner->read(requestFor(), [&](auto result) { second.set_value(std::move(result)); });
    const auto busy = second.get_future().get();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().domain, "Corvale.Capture");
    EXPECT_TRUE(first.get_future().get());
}

/// Misbehaving helpers, as scripts. Each writes its process id first so the test can check that the
/// process is gone afterwards.
class MisbehavingHelperTest : public ::testing::Test {
protected:
    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = folder / name;
        // $$ is the id of the shell. Where the body starts its command with exec, the command
        // takes over that id; otherwise the shell stays as the command's parent, and the id is
        // still that of the runner's direct child.
        std::ofstream(path) << "#!/bin/sh\necho $$ > '" << (folder / "pid").string() << "'\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // Gives -1 while the file is missing or still empty, so the tests that wait for a script to
    // start poll for a value above 0.
    pid_t helperPid() {
        pid_t pid = -1;
        std::ifstream(folder / "pid") >> pid;
        return pid;
    }

    void expectHelperGone() {
        const pid_t pid = helperPid();
        ASSERT_GT(pid, 0);
        // Signal 0 delivers nothing and only asks whether the process exists. A killed but
        // unreaped child would still be found, so ESRCH proves both steps.
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
        EXPECT_FALSE(hasUnreapedChildren());
    }

    // The scripts look at no argument, so only the byte limit matters: 0 leaves a reply limit of
    // 1,048,576 bytes.
    static ClipboardReadRequest request(std::int64_t byteLimit = 0) {
        return ClipboardReadRequest::make("CLIPBOARD", 1, false, byteLimit, false);
    }

    testing::TemporaryDirectory folder;
};

TEST_F(MisbehavingHelperTest, EachMisbehaviourEndsWithItsErrorAndTheHelperGone) {
    struct Case {
        std::string name;
        std::string body;
        Duration timeout;
        std::uint64_t memoryLimit;
        std::string expectedDomain;
    };
    // The 60 second timeouts leave each misbehaviour time to show before the deadline, which would
    // report the same domain as the first two. 5,000,000 bytes pass the reply limit; 200,000,000
    // characters held by the shell pass the memory limit of 50 << 20, or 52,428,800 bytes, and the
    // sleep keeps that shell alive. The empty reply of the third fails in the decoder.
    const Case cases[] = {
        // Floods its output past the reply limit of a zero byte budget.
        {"flood", "exec head -c 5000000 /dev/zero", 60s, CaptureDefaults::memoryLimit, "Corvale.Capture"},
        // Grows past the memory limit.
        {"hog", "x=$(head -c 200000000 /dev/zero | tr '\\000' a); sleep 300", 60s, 50u << 20, "Corvale.Capture"},
        // Exits at once without output.
        {"quitter", "exit 0", 60s, CaptureDefaults::memoryLimit, "Corvale.Coding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = ClipboardCaptureProcess::make(script(c.name, c.body), c.timeout, c.memoryLimit);
        const auto result = readNow(*runner, request());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().domain, c.expectedDomain) << result.error().message;
        expectHelperGone();
    }
}

// The deadline is kept on the runner's clock, here the test's: the helper lives until its deadline
// and goes at the next check after it, with its whole group (a grandchild sleeps too).
TEST_F(MisbehavingHelperTest, AHelperPastItsDeadlineIsKilledAtTheDeadline) {
    ManualMainQueue clock;
    auto runner = ClipboardCaptureProcess::make(script("sleeper", "sleep 300 & sleep 300"), 10s,
                                                CaptureDefaults::memoryLimit, clock.taskRunners());
    std::optional<Result<ClipboardReadResult>> result;
    runner->read(request(), [&](Result<ClipboardReadResult> answer) { result = std::move(answer); });
    // Runs the posted start, which sets the deadline 10 seconds ahead on the manual clock. The
    // process itself starts in real time, hence the polling that follows.
    clock.runUntilIdle();
    ASSERT_TRUE(testing::eventually([&] { return helperPid() > 0; }));  // it has started
    clock.advance(9.9s);
    EXPECT_FALSE(result.has_value()) << "ended before its deadline";
    EXPECT_EQ(::kill(helperPid(), 0), 0);

    // Moves the clock from 9.9 to 10.1 seconds, far enough for a 25 millisecond check to fall on
    // or after the deadline.
    clock.advance(200ms);
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().domain, "Corvale.Capture");
    expectHelperGone();
}

TEST_F(MisbehavingHelperTest, ReplyLimitIsTheBudgetPlusTheAllowance) {
    EXPECT_EQ(ClipboardCaptureProcess::replyLimit(0), 1048576);
    EXPECT_EQ(ClipboardCaptureProcess::replyLimit(INT64_MAX), INT64_MAX);
    // Exactly the limit is read in full (and then fails only as a result that does not decode).
    auto exact = ClipboardCaptureProcess::make(script("exact", "exec head -c 1048576 /dev/zero"), 60s);
    // 1,048,576 zero bytes are read to the end and only then fail to decode; the 1,048,577 of the
    // next script break the limit first. The error domain tells the two apart.
    const auto atLimit = readNow(*exact, request());
    ASSERT_FALSE(atLimit);
    EXPECT_EQ(atLimit.error().domain, "Corvale.Coding");
    auto over = ClipboardCaptureProcess::make(script("over", "exec head -c 1048577 /dev/zero"), 60s);
    const auto overLimit = readNow(*over, request());
    ASSERT_FALSE(overLimit);
    EXPECT_EQ(overLimit.error().domain, "Corvale.Capture");
}

TEST_F(MisbehavingHelperTest, CancelEndsTheRunningReadAndTheRunnerStaysUsable) {
    auto runner = ClipboardCaptureProcess::make(script("sleeper", "exec sleep 300"), 60s);
    runner->cancel();  // nothing running: nothing happens
    std::promise<Result<ClipboardReadResult>> done;
    runner->read(request(), [&](auto result) { done.set_value(std::move(result)); });
    // Until the id is there, cancel could come before the script has run, and expectHelperGone
    // would have no process to look for.
    while (helperPid() <= 0)
        std::this_thread::sleep_for(1ms);
    runner->cancel();
    const auto cancelled = done.get_future().get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().domain, "Corvale.Capture");
    expectHelperGone();
}

// Completions are promised exactly once: a runner that goes away mid-read still answers.
TEST_F(MisbehavingHelperTest, RunnerDestroyedMidReadCompletesTheReadAsCancelled) {
    auto runner = ClipboardCaptureProcess::make(script("sleeper", "exec sleep 300"), 60s);
    std::promise<Result<ClipboardReadResult>> done;
    runner->read(request(), [&](auto result) { done.set_value(std::move(result)); });
    // The posted read holds the runner only weakly. Dropped before start has run, the runner would
    // have no read to complete as cancelled.
    while (helperPid() <= 0)
        std::this_thread::sleep_for(1ms);
    runner.reset();  // the last reference may still be held, for a moment, by a task of its queue
    auto answered = done.get_future();
    // Shorter than the runner's 60 seconds, so an answer in time cannot come from the deadline,
    // which has the same error domain; a lost completion fails the test instead of hanging it.
    ASSERT_EQ(answered.wait_for(30s), std::future_status::ready);
    const auto cancelled = answered.get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().domain, "Corvale.Capture");
    expectHelperGone();
}

TEST_F(MisbehavingHelperTest, MissingHelperFailsToLaunchAndLeavesTheRunnerIdle) {
    auto runner = ClipboardCaptureProcess::make(folder / "missing", 60s);
    const auto first = readNow(*runner, request());
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().code, ENOENT);
    const auto second = readNow(*runner, request());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, ENOENT);  // not "busy"
}

}  // namespace
}  // namespace corvale
