/*
 * Runs the descriptor functions against real pipes and memory files of the kernel. The pipe cases
 * cover the states a reader or writer meets: empty, holding data, full, and with the other end
 * closed. The memory file case reads back its content and then tries to alter it through the same
 * descriptor.
 */
#include "CorvaleCore/runtime/DescriptorIO.h"

#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

namespace corvale {
namespace {

struct Pipe {
    Pipe() {
        int ends[2];
        // A fatal ASSERT returns from its function, which a constructor does not allow.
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
    // The deadline is an hour away, so a wait that overlooked the ready byte would visibly hang.
    EXPECT_TRUE(waitUntilReadable(written.read.get(), std::chrono::steady_clock::now() + std::chrono::hours(1)));

    Pipe ended;
    // With its only write end closed, the empty pipe is at its end, which counts as readable.
    ended.write.reset();
    EXPECT_TRUE(isReadable(ended.read.get()));
    EXPECT_TRUE(waitUntilReadable(ended.read.get(), std::chrono::steady_clock::now() + std::chrono::hours(1)));
}

// The memory file reads back what was put in from its start, and its reader can neither change nor
// grow it.
TEST(DescriptorIOTest, WritingToAPipeWhoseReaderHasGoneFailsWithoutEndingTheProcess) {
    Pipe pipe;
    ASSERT_EQ(::fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK), 0);
    // More than the 65536 bytes a Linux pipe holds by default, so the first write is cut short and
    // the second finds no room.
    const Bytes block(100'000, 'x');
    // A full pipe takes what fits, then nothing.
    EXPECT_GT(writeSomeWithoutSigpipe(pipe.write.get(), block), 0);
    EXPECT_EQ(writeSomeWithoutSigpipe(pipe.write.get(), block), -1);
    EXPECT_EQ(errno, EAGAIN);

    pipe.read.reset();
    EXPECT_EQ(writeSomeWithoutSigpipe(pipe.write.get(), block), -1);
    EXPECT_EQ(errno, EPIPE);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "the signal was taken, not left pending";
}

TEST(DescriptorIOTest, ASealedMemoryFileHoldsItsBytesForGood) {
    // Larger than one read step: without a size hint, the buffer grows five times to 327680 bytes
    // and is then trimmed to 300000.
    const Bytes bytes(300'000, 0x5A);
    auto file = sealedMemoryFile(ByteView(bytes), "entry");
    ASSERT_TRUE(file) << file.error().description();
    const auto read = readAll(file->get(), "read");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes);
    EXPECT_EQ(::write(file->get(), "x", 1), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(::ftruncate(file->get(), 0), -1);
    // The end offset equals the size, so this shows that the refused truncation removed nothing.
    EXPECT_EQ(::lseek(file->get(), 0, SEEK_END), static_cast<off_t>(bytes.size()));

    // No bytes means that the write loop never runs, and the first read already meets the end.
    auto empty = sealedMemoryFile(ByteView(), "nothing");
    ASSERT_TRUE(empty);
    EXPECT_EQ(readAll(empty->get(), "read"), Result<Bytes>(Bytes{}));
}

}  // namespace
}  // namespace corvale
