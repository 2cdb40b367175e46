/*
 * Takes a non-blocking `flock` on a file, creating it if necessary, and hands the open descriptor
 * to an object whose destructor gives the lock up.
 */
#include "CorvaleCore/storage/ExclusiveFileLock.h"

#include "CorvaleCore/storage/StorageFiles.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace corvale {

Result<std::unique_ptr<ExclusiveFileLock>> ExclusiveFileLock::acquire(const std::filesystem::path& path) {
    if (path.has_parent_path()) {
        if (auto created = createDirectories(path.parent_path(), 0700); !created) return fail(created.error());
    }
    FileDescriptor descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!descriptor) return fail(posixError(errno, "open " + path.string()));
    if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
        return fail(posixError(errno, "lock " + path.string(), EWOULDBLOCK));
    }
    return std::unique_ptr<ExclusiveFileLock>(new ExclusiveFileLock(std::move(descriptor)));
}

ExclusiveFileLock::~ExclusiveFileLock() {
    // An explicit unlock frees the lock even while a forked child still holds a duplicate of this
    // descriptor, which closing alone would not do.
    if (descriptor_) ::flock(descriptor_.get(), LOCK_UN);
}

}  // namespace corvale
