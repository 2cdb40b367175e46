/*
 * Checks the readiness functions on pipes in three states: empty with an open writer, holding one
 * byte, and closed by the writer. The hour-long deadlines make a wait that misses a ready pipe
 * show up as a hanging test.
 */
#include "CorvaleCore/runtime/DescriptorIO.h"

#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace corvale {
namespace {

struct Pipe {
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read.reset(ends[0]);
        write.reset(ends[1]);
    }
    FileDescriptor read;
    FileDescriptor write;
};

TEST(DescriptorIOTest, ReadableMeansDataOrTheEndAndAWaitEndsAtItsDeadlineOtherwise) {
    Pipe empty;
    EXPECT_FALSE(isReadable(empty.read.get()));
    // An already passed deadline answers at once, as a look.
    EXPECT_FALSE(waitUntilReadable(empty.read.get(), std::chrono::steady_clock::now()));
    EXPECT_FALSE(waitUntilReadable(empty.read.get(), std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));

    Pipe written;
    ASSERT_TRUE(writeAll(written.write.get(), byteViewOf("x"), "write"));
    EXPECT_TRUE(isReadable(written.read.get()));
    EXPECT_TRUE(waitUntilReadable(written.read.get(), std::chrono::steady_clock::now() + std::chrono::hours(1)));

    Pipe ended;
    // Closing the only write end puts the read end at its end, which counts as readable although
    // no byte was written.
    ended.write.reset();
    EXPECT_TRUE(isReadable(ended.read.get()));
    EXPECT_TRUE(waitUntilReadable(ended.read.get(), std::chrono::steady_clock::now() + std::chrono::hours(1)));
}

}  // namespace
}  // namespace corvale
