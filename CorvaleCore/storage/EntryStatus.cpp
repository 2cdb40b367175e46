/*
 * Asks the kernel for an entry's status with a single `statx` call and turns the answer into a
 * plain `EntryStatus` value. Both `of` overloads end in `statusAt` and differ only in how they
 * point at the entry: by a name inside an open folder, or by a descriptor with an empty name. A
 * failed call becomes a POSIX error that carries `context`. The type tests and `isUnchanged` work
 * on the stored fields and do not go back to the disk.
 */
#include "CorvaleCore/storage/EntryStatus.h"

#include "CorvaleCore/runtime/Date.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace corvale {

namespace {

constexpr unsigned wantedFields = STATX_BASIC_STATS | STATX_BTIME;

FileTime fileTime(const statx_timestamp& time) { return FileTime{time.tv_sec, time.tv_nsec}; }

EntryStatus entryStatus(const struct statx& status) {
    EntryStatus entry;
    entry.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    entry.inode = status.stx_ino;
    entry.mode = status.stx_mode;
    entry.size = static_cast<std::int64_t>(status.stx_size);
    entry.accessed = fileTime(status.stx_atime);
    entry.modified = fileTime(status.stx_mtime);
    entry.changed = fileTime(status.stx_ctime);
    // The mask says which fields were really filled in. Without this test, a file system that
    // records no birth time would seem to report one of 0 seconds.
    if ((status.stx_mask & STATX_BTIME) != 0) entry.created = fileTime(status.stx_btime);
    return entry;
}

Result<EntryStatus> statusAt(int folder, const char* name, int flags, std::string_view context) {
    struct statx status {};
    if (::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, wantedFields, &status) != 0) {
        return fail(posixError(errno, "stat " + std::string(context)));
    }
    return entryStatus(status);
}

}  // namespace

double FileTime::secondsSinceReferenceDate() const {
    // Whole seconds first, so that the fraction keeps what precision a double has left.
    const auto referenceSeconds = static_cast<std::int64_t>(Date::referenceDateUnixSeconds);
    // For example, 978307201 s and 500000000 ns give 1 + 0.5 = 1.5.
    return static_cast<double>(seconds - referenceSeconds) + nanoseconds / 1e9;
}

bool EntryStatus::isRegularFile() const { return S_ISREG(mode); }
bool EntryStatus::isFolder() const { return S_ISDIR(mode); }
bool EntryStatus::isSymbolicLink() const { return S_ISLNK(mode); }

bool EntryStatus::isUnchanged(const EntryStatus& other) const {
    return device == other.device && inode == other.inode && mode == other.mode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

Result<EntryStatus> EntryStatus::of(int folder, const std::string& name, std::string_view context) {
    return statusAt(folder, name.c_str(), 0, context);
}

Result<EntryStatus> EntryStatus::of(int descriptor, std::string_view context) {
    // With AT_EMPTY_PATH the empty name stands for the descriptor itself.
    return statusAt(descriptor, "", AT_EMPTY_PATH, context);
}

}  // namespace corvale
