#include "CorvaleCore/runtime/DescriptorIO.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvale {

Result<void> writeAll(int descriptor, ByteView bytes, std::string_view context) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(posixError(errno, context));
        }
        if (count == 0) return fail(posixError(EIO, context));
        written += static_cast<std::size_t>(count);
    }
    return {};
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

}  // namespace corvale
