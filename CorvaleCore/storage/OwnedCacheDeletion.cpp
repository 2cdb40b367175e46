#include "CorvaleCore/storage/OwnedCacheDeletion.h"

#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace corvale::OwnedCacheDeletion {

Result<void> remove(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
    FileDescriptor parentDescriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentDescriptor) return fail(posixError(errno, "open " + parent.string()));
    return remove(path.filename().string(), parentDescriptor.get());
}

Result<void> remove(const std::string& name, int parentDescriptor) {
    struct stat status {};
    if (::fstatat(parentDescriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return fail(posixError(errno, "stat " + name));
    }
    const bool isDirectory = S_ISDIR(status.st_mode);

    // Unlinking needs no permission on the entry itself, only on its folder; so a file, link, pipe,
    // socket or device is unlinked without being opened (opening a pipe could block, opening a device
    // could act on it). A folder is opened as a path only, which needs no permission on it and never
    // follows a link, then made writable so that its contents can go. This platform has no file flags
    // or extended access lists that could block a deletion; only permission bits can.
    if (isDirectory) {
        FileDescriptor folder(::openat(parentDescriptor, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) return fail(posixError(errno, "open " + name));
        // A path descriptor cannot be changed directly; its /proc link names exactly the opened folder.
        const std::string procPath = "/proc/self/fd/" + std::to_string(folder.get());
        if (::chmod(procPath.c_str(), 0700) != 0) return fail(posixError(errno, "chmod " + name));
        auto names = folderEntryNames(folder.get(), name);
        if (!names) return fail(names.error());
        for (const std::string& child : *names) {
            if (auto removed = remove(child, folder.get()); !removed) return removed;
        }
    }
    if (::unlinkat(parentDescriptor, name.c_str(), isDirectory ? AT_REMOVEDIR : 0) != 0) {
        return fail(posixError(errno, "delete " + name));
    }
    return {};
}

}  // namespace corvale::OwnedCacheDeletion
