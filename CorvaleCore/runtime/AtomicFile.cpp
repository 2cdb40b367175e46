#include "CorvaleCore/runtime/AtomicFile.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace corvale {

namespace {

Result<void> syncFolder(const std::filesystem::path& folder) {
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor) return fail(posixError(errno, "open " + folder.string()));
    if (::fsync(descriptor.get()) != 0) return fail(posixError(errno, "fsync " + folder.string()));
    return {};
}

}  // namespace

Result<void> writeFileAtomically(const std::filesystem::path& path, ByteView contents, mode_t mode) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string temporaryPath = (folder / ("." + path.filename().string() + ".XXXXXX")).string();

    FileDescriptor descriptor(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (!descriptor) return fail(posixError(errno, "create temporary file for " + path.string()));

    auto written = [&]() -> Result<void> {
        if (::fchmod(descriptor.get(), mode) != 0) return fail(posixError(errno, "chmod " + temporaryPath));
        if (auto result = writeAll(descriptor.get(), contents, "write " + temporaryPath); !result) return result;
        if (::fsync(descriptor.get()) != 0) return fail(posixError(errno, "fsync " + temporaryPath));
        if (::close(descriptor.release()) != 0) return fail(posixError(errno, "close " + temporaryPath));
        if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
            return fail(posixError(errno, "rename " + temporaryPath + " to " + path.string()));
        }
        return {};
    }();
    if (!written) {
        ::unlink(temporaryPath.c_str());
        return written;
    }
    return syncFolder(folder);
}

}  // namespace corvale
