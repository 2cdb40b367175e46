#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/storage/ExtendedAttributes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvale {

struct EntryStatus;

/// The one engine that copies user files and folders into the history's payload folders (when file
/// items are cached) and into export folders (when such an item goes back on the clipboard). Sources
/// are arbitrary user trees: huge, deeply nested, full of links, changing while they are read. So a
/// job first estimates the cost of the copy without reading any content, checks it against a byte
/// budget and the free space of the destination, then copies under that budget, a deadline and a
/// cancellation test, checks that no source changed underneath it, and returns the identity of what
/// it made (FileIdentity), which later integrity checks recompute from the copy.
///
/// What is copied: regular files (content, user extended attributes, permission bits, POSIX
/// access-control lists where the destination's file system holds them, access and modification
/// times), folders (recursively, with the same metadata) and symbolic links (as links with the same
/// target, never followed). Creation dates cannot be set on Linux: a copy has its own, and its
/// identity records that. Anything else (a FIFO, socket or device) is refused before it is opened, so
/// a copy never blocks on a pipe nor acts on a device. Every entry below the source is reached
/// relative to its folder's descriptor without following links, and every entry of the copy is
/// created new (O_EXCL), so a copy never writes through a link nor outside its destination.
///
/// Costs, charged against the budget: per entry its name's length in bytes plus 128, a link's target
/// length, a file's content bytes, and the sizes of the extended attributes' values (the estimate also
/// counts their names, so a copy of an unchanged tree fits a budget of exactly its estimate). Reads
/// are at most 64 KiB and never more than one byte beyond the remaining budget, so a source that grows
/// is caught without being read whole.
///
/// Guarantees: a failed `copy` leaves nothing at its destination (what it created is deleted; an entry
/// that was there before is never touched, the copy fails on it with EEXIST) and nothing outside it
/// touched. A successful copy is not flushed to disk: after a power cut a copy may be incomplete, and
/// its identity then no longer matches, so an integrity check refuses it rather than trust it.
///
/// Errors are of the domain "Corvale.FileCache" (table "BoundedFileCopyIntl"): "cancelled",
/// "timedOut", "folderTooDeep" (an entry 256 or more folder levels down), "unsupportedFile",
/// "enumerationFailed" (a folder cannot be opened or listed), "cacheBudgetExceeded" (the estimate),
/// "insufficientSpace", "sourceGrew" (a charge over the budget during the copy), "fileChanged" (an
/// entry opened for copying is not the one examined), "fileChangedRetry" (a file changed while it was
/// copied: copying again may succeed), "sourceChanged" (a folder changed while it was copied),
/// "metadataTooLarge" and "metadataChanged" (extended attributes); failed system calls are POSIX
/// errors with their errno. Nothing is retried.
///
/// One job per instance, used by one thread at a time (the history worker queue or the staging
/// queue): one estimate, one free-space check and the copies of one list of sources. The hooks are
/// called on that thread.
class BoundedFileCopy {
public:
    /// Seconds on a clock that only moves forward.
    using Clock = std::function<double()>;
    /// The bytes free for this user on the file system holding `folder`.
    using FreeSpaceQuery = std::function<Result<std::int64_t>(const std::filesystem::path& folder)>;

    /// A job with a budget of `limit` bytes (none below 0) that times out `timeout` seconds after its
    /// construction by `clock`. `beforeRead` runs before every read of a chunk of a file;
    /// `isCancelled` is asked at every check point.
    BoundedFileCopy(std::int64_t limit, double timeout, Clock clock = systemUptime,
                    FreeSpaceQuery freeBytes = volumeFreeBytes, std::function<void()> beforeRead = {},
                    std::function<bool()> isCancelled = {});
    BoundedFileCopy(const BoundedFileCopy&) = delete;
    BoundedFileCopy& operator=(const BoundedFileCopy&) = delete;

    /// Seconds since the system started, not counting suspension.
    [[nodiscard]] static double systemUptime();
    /// The bytes an unprivileged user may still write to the file system holding `folder`.
    [[nodiscard]] static Result<std::int64_t> volumeFreeBytes(const std::filesystem::path& folder);

    /// What copying all of `sources` would cost, found by walking them without reading content.
    /// Fails with "cacheBudgetExceeded" as soon as the cost passes the remaining budget.
    [[nodiscard]] Result<std::int64_t> estimatedSize(const std::vector<std::filesystem::path>& sources);

    /// Passes when the file system of `folder` has at least `estimatedBytes` plus 1 MiB free, else
    /// "insufficientSpace"; errors of the query are passed up.
    [[nodiscard]] Result<void> requireFreeSpace(const std::filesystem::path& folder, std::int64_t estimatedBytes) const;

    /// Copies the file, folder or link `source` (never followed itself; its parent path may pass through
    /// links) to the new entry `destination`, whose folder must exist. Returns the identity of the copy.
    [[nodiscard]] Result<Bytes> copy(const std::filesystem::path& source, const std::filesystem::path& destination);

    /// The budget left.
    [[nodiscard]] std::int64_t remaining() const { return remaining_; }
    /// The bytes charged so far.
    [[nodiscard]] std::int64_t charged() const { return limit_ - remaining_; }

private:
    /// Where one entry comes from and goes to.
    struct Step {
        int sourceFolder;
        const std::string& name;
        int destinationFolder;
        const std::string& destinationName;
        /// The entry's path, for messages.
        const std::string& path;
        int depth;
    };

    [[nodiscard]] Result<void> checkPoint() const;
    /// Takes `bytes` from the budget during a copy.
    [[nodiscard]] Result<void> charge(std::int64_t bytes);
    /// Adds `bytes` to an estimate's `total`.
    [[nodiscard]] Result<void> addToEstimate(std::int64_t& total, std::int64_t bytes) const;
    [[nodiscard]] Result<void> visit(int folder, const std::string& name, const std::string& path, int depth,
                                     std::int64_t& total);
    [[nodiscard]] Result<void> addAttributeSizes(int descriptor, const std::string& path, std::int64_t& total) const;

    /// Copies one entry; `created` tells whether its destination was made.
    [[nodiscard]] Result<Bytes> copyEntry(const Step& step, bool& created);
    [[nodiscard]] Result<Bytes> copyLink(const Step& step, bool& created);
    [[nodiscard]] Result<Bytes> copyFolder(const Step& step, const EntryStatus& status, bool& created);
    [[nodiscard]] Result<Bytes> copyFile(const Step& step, const EntryStatus& status, bool& created);
    /// Copies the user attributes of `source` onto `destination` and returns those the copy holds.
    [[nodiscard]] Result<std::vector<ExtendedAttributes::Attribute>> copyAttributes(int source, int destination,
                                                                                    const std::string& path);
    /// Gives `destination` the permissions, access-control lists and times of `source`, whose status
    /// before the copy was `status`, and returns the destination's metadata identity.
    [[nodiscard]] Result<Bytes> copyMetadata(int source, const EntryStatus& status, int destination,
                                             const std::string& path);

    std::int64_t limit_;
    std::int64_t remaining_;
    double deadline_;
    Clock clock_;
    FreeSpaceQuery freeBytes_;
    std::function<void()> beforeRead_;
    std::function<bool()> isCancelled_;
    Bytes buffer_;
};

}  // namespace corvale
