#include "CorvaleCore/storage/StorageFiles.h"

#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace corvale {

Result<void> createDirectories(const std::filesystem::path& folder, mode_t mode) {
    std::filesystem::path current;
    std::vector<std::filesystem::path> created;
    for (const auto& component : folder.lexically_normal()) {
        if (component.empty()) continue;  // the trailing "" of a path ending in "/"
        current /= component;
        if (::mkdir(current.c_str(), mode) == 0) {
            created.push_back(current);
            continue;
        }
        const int mkdirError = errno;
        struct stat status {};
        if (::stat(current.c_str(), &status) != 0) return fail(posixError(mkdirError, "mkdir " + current.string()));
        if (!S_ISDIR(status.st_mode)) return fail(posixError(ENOTDIR, "mkdir " + current.string()));
    }
    // A new folder's name lives in its parent, which must reach the disk before anything that is
    // committed later refers to the folder.
    for (const std::filesystem::path& made : created) {
        if (auto synced = syncFolder(made.has_parent_path() ? made.parent_path() : "."); !synced) return synced;
    }
    return {};
}

Result<std::int64_t> fileSize(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return fail(posixError(errno, "stat " + path.string()));
    return static_cast<std::int64_t>(status.st_size);
}

Result<Bytes> readFileContents(const std::filesystem::path& path) {
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor) return fail(posixError(errno, "open " + path.string()));
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) return fail(posixError(errno, "stat " + path.string()));
    // Read straight into the buffer sized from the file; a file that grows meanwhile is read to its end.
    return readAll(descriptor.get(), "read " + path.string(), static_cast<std::size_t>(status.st_size));
}

bool pathExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace corvale
