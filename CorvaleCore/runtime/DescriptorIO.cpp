#include "CorvaleCore/runtime/DescriptorIO.h"

#include <unistd.h>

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

}  // namespace corvale
