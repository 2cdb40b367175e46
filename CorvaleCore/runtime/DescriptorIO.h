#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <string_view>

namespace corvale {

/// Writes all of `bytes` to `descriptor`, continuing after short writes and interruptions. Fails
/// with the POSIX error of the write, prefixed by `context` ("write /path/file").
[[nodiscard]] Result<void> writeAll(int descriptor, ByteView bytes, std::string_view context);

}  // namespace corvale
