#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstddef>
#include <limits>
#include <string_view>

namespace corvale {

/// Writes all of `bytes` to `descriptor`, continuing after short writes and interruptions. Fails
/// with the POSIX error of the write, prefixed by `context` ("write /path/file").
[[nodiscard]] Result<void> writeAll(int descriptor, ByteView bytes, std::string_view context);

/// Reads `descriptor` to its end, continuing after short reads and interruptions; `sizeHint` (the
/// file's size, when known) sizes the buffer at once. Fails with the POSIX error of the read, and
/// with EFBIG once more than `byteLimit` bytes arrive, each prefixed by `context` ("read /path/file").
[[nodiscard]] Result<Bytes> readAll(int descriptor, std::string_view context, std::size_t sizeHint = 0,
                                    std::size_t byteLimit = std::numeric_limits<std::size_t>::max());

}  // namespace corvale
