#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Error.h"
#include "CorvaleCore/runtime/Result.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace corvale {

/// A replacement made by `writeFileAtomically`: the new file is at its path, and readers see it.
struct AtomicReplacement {
    /// The error of flushing the folder after the rename, when that failed: the new file is in place,
    /// but whether the replacement survives a power cut is unknown.
    std::optional<Error> unflushed;

    [[nodiscard]] bool isDurable() const { return !unflushed; }
};

/// Replaces the file at `path` with `contents` so that a reader, or the file system after a crash,
/// sees either the old file or the complete new one, never a part: the bytes go to a temporary file
/// in the same folder (named "." + the file name + "." + six letters or digits), which is given
/// `mode`, flushed to disk and renamed over `path`; the folder is then flushed so that the rename
/// itself survives a crash. A symbolic link at `path` is replaced, not followed.
///
/// An error means that `path` is unchanged and no temporary file is left behind. A failure after the
/// rename is no such error: the result is the replacement with `unflushed` set, since the new file is
/// live from the rename on; a caller must never undo it by deleting the file.
[[nodiscard]] Result<AtomicReplacement> writeFileAtomically(const std::filesystem::path& path, ByteView contents,
                                                            mode_t mode);

/// `replacement` as a plain result, for callers that must not go on without durability (a database
/// commit that will refer to the file, a record that allows deletions): a replacement whose folder
/// flush failed counts as that failure. The file stays replaced either way.
[[nodiscard]] Result<void> requireDurable(const Result<AtomicReplacement>& replacement);

/// Flushes the entries of `folder` (the names created, renamed or removed in it) to disk.
[[nodiscard]] Result<void> syncFolder(const std::filesystem::path& folder);

/// The name of the file whose atomic write left the temporary file `entryName`: "name" for
/// ".name.Ab12Cd"; nothing for a name of any other form.
[[nodiscard]] std::optional<std::string_view> atomicWriteTarget(std::string_view entryName);

/// Deletes the temporary files that interrupted atomic writes left in `folder`: the regular files
/// (never links or folders) whose name has the temporary form and whose target `isOwnTarget`
/// accepts. Only the folder's owner may call it, at a time when no atomic write into the folder can
/// be running (for example while holding the lock under which all its writes happen). Every file is
/// tried; the first error is returned.
[[nodiscard]] Result<void> removeAbandonedTemporaries(const std::filesystem::path& folder,
                                                      const std::function<bool(std::string_view target)>& isOwnTarget);

}  // namespace corvale
