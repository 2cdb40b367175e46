/*
 * Runs real system programs and shell scripts to check how children start, end and are reaped.
 * Most tests finish by asking the kernel whether this process has any child left, which exposes a
 * zombie that the object's own state would hide. That check covers the whole process, so each test
 * has to clean up every child it starts.
 */
#include "CorvaleCore/platform/ChildProcess.h"

#include "tests/support/Eventually.h"
#include "tests/support/ExecutableScript.h"
#include "tests/support/FileTrees.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace corvale {
namespace {

// Blocks until every write end of the pipe is closed, so its return is itself evidence that no
// writer is left.
std::string readToEnd(int descriptor) {
    std::string output;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(count));
    return output;
}

// Asking has a side effect: an exited child found here is reaped by the call, yet still counts as
// unreaped in the answer.
bool hasUnreapedChildren() {
    // waitpid answers ECHILD only when this process has no child at all, zombie or running.
    return !(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

TEST(ChildProcessTest, PassesArgumentsAndCollectsStandardOutputOnly) {
    // With `sh -c`, "a b" becomes `$0` and "c" becomes `$1`. The line sent to standard error must
    // not show up in the output.
    auto child = ChildProcess::spawn("/bin/sh", {"-c", "printf '%s|%s' \"$0\" \"$1\"; echo noise >&2", "a b", "c"});
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_EQ(readToEnd(child->output().get()), "a b|c");
    child->killAndReap();
    EXPECT_EQ(child->waitForExit(), std::nullopt);  // nothing left to wait for
    EXPECT_FALSE(hasUnreapedChildren());
}

TEST(ChildProcessTest, MissingExecutableFailsWithThePosixError) {
    auto child = ChildProcess::spawn("/nonexistent/CorvaleCapture", {});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().domain, "POSIX");
    EXPECT_EQ(child.error().code, ENOENT);
}

TEST(ChildProcessTest, KillEndsTheWholeGroupSoTheOutputCloses) {
    // The shell's own child would keep the pipe open if only the shell were killed.
    auto child = ChildProcess::spawn("/bin/sh", {"-c", "sleep 300 & wait"});
    ASSERT_TRUE(child);
    EXPECT_GT(child->residentMemoryBytes().value_or(0), 0u);
    // Taking the descriptor out of the object lets the test read it after the kill, and makes the
    // test responsible for closing it.
    const int output = child->output().release();
    child->killAndReap();
    EXPECT_EQ(readToEnd(output), "");  // returns only once every writer is gone
    ::close(output);
    EXPECT_EQ(child->residentMemoryBytes(), std::nullopt);
    EXPECT_FALSE(hasUnreapedChildren());
}

TEST(ChildProcessTest, DestructionKillsAndReaps) {
    pid_t pid = -1;
    {
        auto child = ChildProcess::spawn("/bin/sleep", {"300"});
        ASSERT_TRUE(child);
        pid = child->pid();
    }
    // Signal 0 only probes. A zombie would still be found, so ESRCH shows that the child was
    // reaped as well as killed.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(hasUnreapedChildren());
}

TEST(ChildProcessTest, IsRunningReapsAnExitedChildAndDetachLeavesItAlone) {
    auto quick = ChildProcess::spawn("/bin/true", {}, ChildProcess::Output::discarded);
    ASSERT_TRUE(quick) << quick.error().message;
    EXPECT_FALSE(quick->output());
    while (quick->isRunning()) {
        ::usleep(1000);
    }
    EXPECT_FALSE(hasUnreapedChildren());

    auto detached = ChildProcess::spawn("/bin/sleep", {"300"}, ChildProcess::Output::discarded);
    ASSERT_TRUE(detached);
    const pid_t pid = detached->pid();
    EXPECT_TRUE(detached->isRunning());
    detached->detach();
    detached = fail(corvaleError("test", "gone"));  // the object goes away
    EXPECT_EQ(::kill(pid, 0), 0);                   // the process does not
    ::kill(pid, SIGKILL);
    // A detached child is still a child of this process, so the test has to reap it. Getting its
    // pid back also shows that nothing else reaped it earlier.
    EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
}

TEST(ChildProcessTest, StartDetachedLeavesNothingToReapAndPassesArgumentsUntouched) {
    testing::TemporaryDirectory folder;
    const std::filesystem::path record = folder / "record";
    const std::filesystem::path program = folder / "record arguments";
    // Writes its arguments to the record, whole or not at all.
    testing::writeExecutableScript(program,
                                   "printf '%s|' \"$@\" > \"$0.part\" && mv \"$0.part\" \"" + record.string() + "\"\n");

    // Each argument holds something a shell would split, expand, unquote or run if it were pasted
    // into the script text.
    const std::vector<std::string> arguments{"a b", "$HOME", "it's", "\"q\"", "back\\slash", "; touch x"};
    ASSERT_TRUE(startDetached(program, arguments));
    EXPECT_FALSE(hasUnreapedChildren());  // the shell is reaped, and the program is not our child
    // The program may still be running when `startDetached` returns, so the record is awaited; the
    // final `mv` makes it appear only once complete.
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(testing::readFile(record), "a b|$HOME|it's|\"q\"|back\\slash|; touch x|");
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));

    const auto missing = startDetached(folder / "missing", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    // The record exists as a regular file without execute permission, so it passes the first check
    // and fails at `access`.
    const auto notExecutable = startDetached(record, {});
    ASSERT_FALSE(notExecutable);
    EXPECT_EQ(notExecutable.error().code, EACCES);
}

}  // namespace
}  // namespace corvale
