#include "CorvaleCore/capture/CaptureHelperLocation.h"
#include "CorvaleCore/capture/ClipboardReadRequest.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace corvale {
namespace {

using testing::runToEnd;

std::string helper() { return defaultCaptureHelperPath().string(); }

std::string argumentFor(const std::string& name, std::int64_t changeCount) {
    return ClipboardReadRequest::make(name, changeCount, false, 1000, false).commandLineArgument();
}

TEST(CaptureHelperTest, InvalidRequestsExitWithStatusTwoAndPrintNothing) {
    testing::TemporaryDirectory folder;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {argumentFor("memory:x", 0), "extra"},
        {"%%% not base64"},
        {"bm90IGpzb24="},  // "not json"
        {argumentFor("SECONDARY", 0)},
        {argumentFor("relative/folder", 0)},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(runToEnd(helper(), arguments), (testing::ProgramOutcome{.exitStatus = 2, .output = "", .errors = ""}))
            << (arguments.empty() ? "(none)" : arguments[0]);
    }
}

TEST(CaptureHelperTest, ChangedClipboardExitsWithStatusThreeAndPrintsNothing) {
    testing::TemporaryDirectory folder;
    auto board = openPasteboard("file:" + (folder / "board").string());
    ASSERT_TRUE(board);
    EXPECT_EQ(runToEnd(helper(), {argumentFor((*board)->name(), (*board)->changeCount() + 1)}),
              (testing::ProgramOutcome{.exitStatus = 3, .output = "", .errors = ""}));

    const auto current = runToEnd(helper(), {argumentFor((*board)->name(), (*board)->changeCount())});
    EXPECT_EQ(current.exitStatus, 0);
    EXPECT_FALSE(current.output.empty());
}

// The helper's parent dies while the helper is stuck writing a reply nobody reads: the helper
// notices that it was re-parented and kills itself, well before its own lifetime runs out.
TEST(CaptureHelperTest, HelperKillsItselfWhenItsParentDies) {
    testing::TemporaryDirectory folder;
    auto board = openPasteboard("file:" + (folder / "board").string());
    ASSERT_TRUE(board);
    NewPasteboardItem large;
    ASSERT_TRUE(large.setData(Bytes(4 << 20, 'x'), "public.utf8-plain-text"));
    ASSERT_TRUE(testing::writeAndWait(**board, {large}));
    const std::string argument =
        ClipboardReadRequest::make((*board)->name(), (*board)->changeCount(), false, 8 << 20, false)
            .commandLineArgument();

    // Orphans are re-parented to this process, so it can reap the helper and see how it ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pidPipe[2];
    int replyPipe[2];
    ASSERT_EQ(::pipe(pidPipe), 0);
    ASSERT_EQ(::pipe(replyPipe), 0);
    const auto started = std::chrono::steady_clock::now();
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        std::string program = helper();
        std::string ownedArgument = argument;
        char* argv[] = {program.data(), ownedArgument.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, replyPipe[1], STDOUT_FILENO);
        pid_t helper = -1;
        if (posix_spawn(&helper, program.c_str(), &actions, nullptr, argv, environ) != 0) ::_exit(1);
        (void)!::write(pidPipe[1], &helper, sizeof helper);
        ::pause();
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    pid_t helper = -1;
    ASSERT_EQ(::read(pidPipe[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
    ::close(pidPipe[0]);
    ::close(replyPipe[1]);
    // The first byte of the reply shows that the helper runs and has noted its parent.
    char firstByte = 0;
    ASSERT_EQ(::read(replyPipe[0], &firstByte, 1), 1);

    ::kill(parent, SIGKILL);
    ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    const auto ended = std::chrono::steady_clock::now();
    ::close(replyPipe[0]);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);

    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // Its own five-second lifetime would also have ended it; the parent check must come first.
    EXPECT_LT(ended - started, std::chrono::seconds(4));
}

}  // namespace
}  // namespace corvale
