#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Result.h"

#include <chrono>
#include <cstddef>
#include <limits>
#include <string_view>

namespace corvale {

/// Writes all of `bytes` to `descriptor`, continuing after short writes and interruptions. Fails
/// with the POSIX error of the write, prefixed by `context` ("write /path/file").
[[nodiscard]] Result<void> writeAll(int descriptor, ByteView bytes, std::string_view context);

/// Writes what `descriptor` takes now of `bytes`, once (a non-blocking pipe may take less), without
/// the SIGPIPE that writing to a pipe whose reader has gone raises: the write fails with EPIPE
/// instead, on this thread alone. The POSIX convention: the number of bytes written, or -1 with
/// `errno` set (EAGAIN when a non-blocking pipe is full). For serving readers in other processes.
[[nodiscard]] ssize_t writeSomeWithoutSigpipe(int descriptor, ByteView bytes);

/// Reads `descriptor` to its end, continuing after short reads and interruptions; `sizeHint` (the
/// file's size, when known) sizes the buffer at once. Fails with the POSIX error of the read, and
/// with EFBIG once more than `byteLimit` bytes arrive, each prefixed by `context` ("read /path/file").
[[nodiscard]] Result<Bytes> readAll(int descriptor, std::string_view context, std::size_t sizeHint = 0,
                                    std::size_t byteLimit = std::numeric_limits<std::size_t>::max());

/// A memory file holding `bytes`, read from its start, that nobody can change any more (sealed against
/// writes, growing and shrinking): a way to hand a reader in another process data of any size
/// through one descriptor, which it reads at its own pace while the writer never waits for it.
/// `name` shows in the reader's /proc. Fails with the POSIX error of the step that failed.
[[nodiscard]] Result<FileDescriptor> sealedMemoryFile(ByteView bytes, std::string_view name);

/// Whether `descriptor` is readable now (or has reached its end or failed), without waiting.
[[nodiscard]] bool isReadable(int descriptor);

/// Waits until `descriptor` is readable (or has reached its end or failed), until `deadline` at
/// most; whether it is. For a thread that must wait for one answer within a bound, such as the
/// capture helper's single read; event loops wait on their queue instead (`asyncWhenReadable`).
[[nodiscard]] bool waitUntilReadable(int descriptor, std::chrono::steady_clock::time_point deadline);

}  // namespace corvale
