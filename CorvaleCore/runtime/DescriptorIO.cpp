/*
 * Wraps raw read, write and poll calls on descriptors so that callers need not handle short
 * transfers and interruptions themselves. The two transfer loops advance an offset until the data
 * or the stream ends, and turn errno into an error carrying the caller's context. The memory file
 * is filled through the same write loop, then rewound and sealed, in that order. The bounded wait
 * polls in rounds and makes one last look without waiting when its time is up.
 */
#include "CorvaleCore/runtime/DescriptorIO.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace corvale {

Result<void> writeAll(int descriptor, ByteView bytes, std::string_view context) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(posixError(errno, context));
        }
        // A zero count sets no errno and makes no progress, so it ends the loop as EIO instead of
        // repeating forever.
        if (count == 0) return fail(posixError(EIO, context));
        written += static_cast<std::size_t>(count);
    }
    return {};
}

ssize_t writeSomeWithoutSigpipe(int descriptor, ByteView bytes) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // A SIGPIPE already pending belongs to someone else and is left for them.
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    // While blocked, a SIGPIPE raised by the write stays pending on this thread instead of being
    // delivered.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t count = 0;
    do {
        count = ::write(descriptor, bytes.data(), bytes.size());
    } while (count < 0 && errno == EINTR);
    // Kept because the signal calls below may overwrite errno, which the caller reads after -1.
    const int writeError = errno;
    if (count < 0 && writeError == EPIPE && !wasPending) {
        // The signal the failed write raised, taken before it can be delivered.
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return count;
}

Result<Bytes> readAll(int descriptor, std::string_view context, std::size_t sizeHint, std::size_t byteLimit) {
    constexpr std::size_t growth = 65536;
    Bytes contents(std::min(sizeHint, byteLimit));
    std::size_t filled = 0;
    for (;;) {
        if (filled == contents.size()) {
            // One byte past the limit tells a file of exactly the limit from a longer one.
            if (filled > byteLimit) return fail(posixError(EFBIG, context));
            const std::size_t room = byteLimit - filled;
            // With a limit of 10 and no hint the buffer gets 11 bytes: ten bytes and then the end
            // pass, an eleventh fails.
            contents.resize(filled + (room < growth ? room + 1 : growth));
        }
        const ssize_t count = ::read(descriptor, contents.data() + filled, contents.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(posixError(errno, context));
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > byteLimit) return fail(posixError(EFBIG, context));
    contents.resize(filled);
    return contents;
}

Result<FileDescriptor> sealedMemoryFile(ByteView bytes, std::string_view name) {
    const std::string label(name);
    FileDescriptor file(::memfd_create(label.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file) return fail(posixError(errno, "create the memory file " + label));
    if (auto written = writeAll(file.get(), bytes, "write the memory file " + label); !written)
        return fail(written.error());
    // The write left the shared file offset at the end, where a reader would find nothing.
    if (::lseek(file.get(), 0, SEEK_SET) != 0) return fail(posixError(errno, "rewind the memory file " + label));
    // Sealing comes last, since the write seal would refuse the filling above.
    if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
        return fail(posixError(errno, "seal the memory file " + label));
    return file;
}

bool isReadable(int descriptor) {
    pollfd watched{descriptor, POLLIN, 0};
    // poll reports hang-up and errors unasked, so they count as readable too.
    return ::poll(&watched, 1, 0) > 0;
}

bool waitUntilReadable(int descriptor, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (true) {
        // Rounded up, so that 0.4 ms left still waits 1 ms instead of ending before the deadline.
        const auto remaining = ceil<milliseconds>(deadline - steady_clock::now());
        if (remaining.count() <= 0) return isReadable(descriptor);
        pollfd watched{descriptor, POLLIN, 0};
        // poll takes an int of milliseconds; a longer wait is split over several rounds.
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<std::int64_t>(remaining.count(), INT32_MAX)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace corvale
