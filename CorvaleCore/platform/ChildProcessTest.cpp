#include "CorvaleCore/platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace corvale {
namespace {

std::string readToEnd(int descriptor) {
    std::string output;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(count));
    return output;
}

bool hasUnreapedChildren() {
    // waitpid answers ECHILD only when this process has no child at all, zombie or running.
    return !(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

TEST(ChildProcessTest, PassesArgumentsAndCollectsStandardOutputOnly) {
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
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(hasUnreapedChildren());
}

}  // namespace
}  // namespace corvale
