#pragma once

#include "CorvaleCore/runtime/Result.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// A moment as the file system records it.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    /// Seconds since the reference date (1 January 2001 UTC).
    [[nodiscard]] double secondsSinceReferenceDate() const;

    bool operator==(const FileTime&) const = default;
};

/// What the file system says about one entry, never following a symbolic link: the fields by which a
/// copy tells that its source changed underneath it, plus the times and permissions a copy carries
/// over. A plain value.
struct EntryStatus {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    /// Type and permission bits, as `st_mode`.
    mode_t mode = 0;
    std::int64_t size = 0;
    FileTime accessed;
    FileTime modified;
    FileTime changed;
    /// The creation ("birth") time, where the file system records one.
    std::optional<FileTime> created;

    [[nodiscard]] bool isRegularFile() const;
    [[nodiscard]] bool isFolder() const;
    [[nodiscard]] bool isSymbolicLink() const;
    /// The permission bits (set-id and sticky bits included).
    [[nodiscard]] mode_t permissions() const { return mode & 07777; }

    /// Whether `other` describes the same entry in the same state: device, inode, type and
    /// permissions, size, modification and status-change times all equal. Access and creation times
    /// do not count: reading an entry may move the first, and the second never changes.
    [[nodiscard]] bool isUnchanged(const EntryStatus& other) const;

    /// The entry `name` of the open folder `folder`, a symbolic link itself rather than its target.
    /// Errors name `context`.
    [[nodiscard]] static Result<EntryStatus> of(int folder, const std::string& name, std::string_view context);

    /// The entry open as `descriptor`.
    [[nodiscard]] static Result<EntryStatus> of(int descriptor, std::string_view context);

    bool operator==(const EntryStatus&) const = default;
};

}  // namespace corvale
