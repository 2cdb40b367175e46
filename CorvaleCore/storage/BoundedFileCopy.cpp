/*
 * Walks source trees in two passes that share the same order of checks: one adds up an estimate in
 * a local total, the other copies and takes its costs from the budget held in the instance. Both
 * descend from folder descriptor to folder descriptor, and both stop at cancellation or the
 * deadline. The copying pass builds the identity from the bottom up, a folder's from those of its
 * children. A flag reports upwards whether the destination was made, and the outermost call alone
 * cleans up after a failure. The estimate is measured against what is left of the budget, so it
 * belongs before the first copy.
 */
#include "CorvaleCore/storage/BoundedFileCopy.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Sha256.h"
#include "CorvaleCore/storage/EntryStatus.h"
#include "CorvaleCore/storage/FileIdentity.h"
#include "CorvaleCore/storage/HistoryStorageDefaults.h"
#include "CorvaleCore/storage/HistoryStorageError.h"
#include "CorvaleCore/storage/OwnedCacheDeletion.h"
#include "CorvaleCore/storage/PosixAccessControl.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <limits>

namespace corvale {

namespace {

constexpr std::string_view tableName = "BoundedFileCopyIntl";
constexpr LocalizedText cancelledText{tableName, "cancelled", "Copying the files was cancelled.",
                                      "BoundedFileCopy: cancelled."};
constexpr LocalizedText timedOutText{tableName, "timedOut", "Copying the files took too long.",
                                     "BoundedFileCopy: timedOut."};
constexpr LocalizedText folderTooDeepText{tableName, "folderTooDeep",
                                          "The files were not kept: a folder is nested too deeply.",
                                          "BoundedFileCopy: folderTooDeep."};
constexpr LocalizedText unsupportedFileText{
    tableName, "unsupportedFile",
    "The files were not kept: they include something that is neither a file, a folder nor a link.",
    "BoundedFileCopy: unsupportedFile."};
constexpr LocalizedText enumerationFailedText{tableName, "enumerationFailed",
                                              "The files were not kept: a folder could not be read.",
                                              "BoundedFileCopy: enumerationFailed."};
constexpr LocalizedText cacheBudgetExceededText{tableName, "cacheBudgetExceeded",
                                                "The files were not kept: they are larger than the history allows.",
                                                "BoundedFileCopy: cacheBudgetExceeded."};
constexpr LocalizedText insufficientSpaceText{tableName, "insufficientSpace",
                                              "The files were not kept: the disk does not have enough free space.",
                                              "BoundedFileCopy: insufficientSpace."};
constexpr LocalizedText sourceGrewText{tableName, "sourceGrew",
                                       "The files were not kept: they grew beyond what the history allows.",
                                       "BoundedFileCopy: sourceGrew."};
constexpr LocalizedText fileChangedText{tableName, "fileChanged",
                                        "The files were not kept: a file was replaced while it was opened.",
                                        "BoundedFileCopy: fileChanged."};
// Differs from the text above in when the change is noticed: that one is used before any content
// is read, this one after the content has been copied.
constexpr LocalizedText fileChangedRetryText{
    tableName, "fileChangedRetry", "The files were not kept because a file changed while it was copied. Try again.",
    "BoundedFileCopy: fileChangedRetry."};
constexpr LocalizedText sourceChangedText{tableName, "sourceChanged",
                                          "The files were not kept: a folder changed while it was copied.",
                                          "BoundedFileCopy: sourceChanged."};
constexpr LocalizedText metadataTooLargeText{tableName, "metadataTooLarge",
                                             "The files were not kept: their extended attributes are too large.",
                                             "BoundedFileCopy: metadataTooLarge."};
constexpr LocalizedText metadataChangedText{
    tableName, "metadataChanged", "The files were not kept: their extended attributes changed while they were copied.",
    "BoundedFileCopy: metadataChanged."};
const LocalizedTextTable table{
    &cancelledText,           &timedOutText,          &folderTooDeepText,  &unsupportedFileText, &enumerationFailedText,
    &cacheBudgetExceededText, &insufficientSpaceText, &sourceGrewText,     &fileChangedText,     &fileChangedRetryText,
    &sourceChangedText,       &metadataTooLargeText,  &metadataChangedText};

// The text is localised when the failure occurs. The returned value converts to a Result of any
// value type, which lets functions with and without a payload share this helper.
tl::unexpected<Error> failure(const LocalizedText& text) {
    return fail(corvaleError(ErrorDomain::fileCache, localized(text)));
}

timespec timespecOf(const FileTime& time) {
    return timespec{static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)};
}

std::string childPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }

}  // namespace

// Members are initialised in the order of their declaration, so the deadline is computed from the
// clock parameter before that parameter is moved into its member. Declaring the clock ahead of the
// deadline would call a moved-from function. A negative limit becomes 0, and then even the first
// entry fails, since its name and overhead already cost something.
BoundedFileCopy::BoundedFileCopy(std::int64_t limit, double timeout, Clock clock, FreeSpaceQuery freeBytes,
                                 std::function<void()> beforeRead, std::function<bool()> isCancelled)
    : limit_(std::max<std::int64_t>(limit, 0)),
      remaining_(limit_),
      deadline_(clock() + timeout),
      clock_(std::move(clock)),
      freeBytes_(std::move(freeBytes)),
      beforeRead_(std::move(beforeRead)),
      isCancelled_(std::move(isCancelled)) {}

double BoundedFileCopy::systemUptime() {
    // A monotonic clock is used so that setting the wall clock can neither cut a job short nor
    // prolong it.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Result<std::int64_t> BoundedFileCopy::volumeFreeBytes(const std::filesystem::path& folder) {
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) != 0)
        return fail(posixError(errno, "measure free space of " + folder.string()));
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Available blocks are counted in units of the fragment size; the lower bound of 1 keeps the
    // division below from dividing by zero.
    const std::uint64_t blockSize = std::max<std::uint64_t>(volume.f_frsize, 1);
    // Dividing first detects a product that would not fit, and the answer is then capped at the
    // largest value. With 4096-byte units, 1000 available blocks give 4,096,000 bytes, while more
    // than 2^51 - 1 blocks give the cap.
    if (volume.f_bavail > largest / blockSize) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(volume.f_bavail * blockSize);
}

// Cancellation is asked first, so a job that is both cancelled and late reports the cancellation.
// A time exactly equal to the deadline still passes.
Result<void> BoundedFileCopy::checkPoint() const {
    if (isCancelled_ && isCancelled_()) return failure(cancelledText);
    if (clock_() > deadline_) return failure(timedOutText);
    return {};
}

// A refused charge leaves the budget as it was, so the remainder never goes below 0. With 100
// bytes left, a charge of 100 passes and leaves 0, while 101 fails and leaves 100.
Result<void> BoundedFileCopy::charge(std::int64_t bytes) {
    if (auto checked = checkPoint(); !checked) return checked;
    if (bytes < 0 || bytes > remaining_) return failure(sourceGrewText);
    remaining_ -= bytes;
    return {};
}

Result<void> BoundedFileCopy::addToEstimate(std::int64_t& total, std::int64_t bytes) const {
    if (auto checked = checkPoint(); !checked) return checked;
    // The total starts at 0 and never passes the remaining budget, so this subtraction cannot go
    // negative, whereas adding first could overflow. With 1000 bytes remaining and a total of 900,
    // another 100 is accepted and 101 is refused.
    if (bytes < 0 || bytes > remaining_ - total) return failure(cacheBudgetExceededText);
    total += bytes;
    return {};
}

Result<std::int64_t> BoundedFileCopy::estimatedSize(const std::vector<std::filesystem::path>& sources) {
    // One total runs through all sources, so they have to fit the budget together, not one by one.
    std::int64_t total = 0;
    for (const std::filesystem::path& source : sources) {
        const auto parts = parentAndName(source);
        if (!parts) return fail(posixError(EINVAL, "copy " + source.string()));
        // A path-only descriptor is enough as the starting point for relative opens and needs no
        // read permission on the folder itself. Links in the parent path are followed here; the
        // entry itself is looked up relative to this descriptor.
        FileDescriptor folder(::open(parts->first.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder) return fail(posixError(errno, "open " + parts->first.string()));
        if (auto visited = visit(folder.get(), parts->second, source.string(), 0, total); !visited) {
            return fail(visited.error());
        }
    }
    return total;
}

// Adds the cost of one entry and, for a folder, of everything below it. The checks and the name
// cost come before the status is read, in the same order as in copyEntry, so both passes refuse
// the same depth. A source itself has depth 0.
Result<void> BoundedFileCopy::visit(int folder, const std::string& name, const std::string& path, int depth,
                                    std::int64_t& total) {
    if (auto checked = checkPoint(); !checked) return checked;
    if (depth >= HistoryStorageDefaults::folderDepthLimit) return failure(folderTooDeepText);
    // A name of 5 bytes costs 133 with the overhead of 128, so a tree of very many empty files
    // still uses up the budget.
    const auto nameCost = static_cast<std::int64_t>(name.size()) + HistoryStorageDefaults::copyEntryOverheadBytes;
    if (auto added = addToEstimate(total, nameCost); !added) return added;
    auto status = EntryStatus::of(folder, name, path);
    if (!status) return fail(status.error());

    if (status->isSymbolicLink()) {
        // Linux keeps no user attributes on links, so the target is all a link adds.
        auto target = linkTarget(folder, name, path);
        if (!target) return fail(target.error());
        return addToEstimate(total, static_cast<std::int64_t>(target->size()));
    }
    if (status->isFolder()) {
        // Refusing links here means that a folder replaced by a link since its status was read
        // makes the open fail, instead of leading the walk out of the tree.
        FileDescriptor opened(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!opened) return failure(enumerationFailedText);
        auto children = folderEntryNames(opened.get(), path);
        if (!children) return failure(enumerationFailedText);
        // The folder's descriptor stays open while its children are visited, because they are
        // reached relative to it. One descriptor is therefore held per level, and the depth limit
        // also bounds how many are open at once.
        for (const std::string& child : *children) {
            if (auto visited = visit(opened.get(), child, childPath(path, child), depth + 1, total); !visited) {
                return visited;
            }
        }
        return addAttributeSizes(opened.get(), path, total);
    }
    if (status->isRegularFile()) {
        // The size comes from the status, not from reading. A file that grows afterwards is caught
        // during the copy, where the bytes actually read are charged.
        if (auto added = addToEstimate(total, status->size); !added) return added;
        // Opened only for its attributes; non-blocking in case it was swapped for a pipe meanwhile.
        FileDescriptor opened(
            ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!opened) return fail(posixError(errno, "open " + path));
        return addAttributeSizes(opened.get(), path, total);
    }
    return failure(unsupportedFileText);
}

Result<void> BoundedFileCopy::addAttributeSizes(int descriptor, const std::string& path, std::int64_t& total) const {
    auto names = ExtendedAttributes::userNames(descriptor, path);
    if (!names) return fail(names.error());
    for (const std::string& name : *names) {
        auto size = ExtendedAttributes::valueSize(descriptor, name, path);
        if (!size) return fail(size.error());
        // An attribute for which no size is returned costs only its name. A name of 8 bytes with a
        // value of 20 bytes adds 28.
        const std::int64_t cost = static_cast<std::int64_t>(name.size()) + static_cast<std::int64_t>(size->value_or(0));
        if (auto added = addToEstimate(total, cost); !added) return added;
    }
    return {};
}

Result<void> BoundedFileCopy::requireFreeSpace(const std::filesystem::path& folder, std::int64_t estimatedBytes) const {
    auto free = freeBytes_(folder);
    if (!free) return fail(free.error());
    const std::int64_t margin = HistoryStorageDefaults::copyFreeSpaceMarginBytes;
    // The first test keeps the sum in the second from overflowing, and short-circuiting keeps that
    // sum from being computed when it would. With a margin of 1 MiB, an estimate of 10 MiB needs
    // 11 MiB free, and exactly 11 MiB passes.
    if (estimatedBytes > std::numeric_limits<std::int64_t>::max() - margin || *free < estimatedBytes + margin) {
        return failure(insufficientSpaceText);
    }
    return {};
}

// Opens both parent folders before anything is created, so a missing destination folder fails
// without a trace. Bytes charged before a failure are not given back: a later copy by the same
// instance has that much less to spend.
Result<Bytes> BoundedFileCopy::copy(const std::filesystem::path& source, const std::filesystem::path& destination) {
    const auto from = parentAndName(source);
    if (!from) return fail(posixError(EINVAL, "copy " + source.string()));
    const auto to = parentAndName(destination);
    if (!to) return fail(posixError(EINVAL, "copy to " + destination.string()));
    FileDescriptor sourceFolder(::open(from->first.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!sourceFolder) return fail(posixError(errno, "open " + from->first.string()));
    FileDescriptor destinationFolder(::open(to->first.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!destinationFolder) return fail(posixError(errno, "open " + to->first.string()));

    // The step passed below holds references, so this string and the two name pairs must outlive
    // the call.
    const std::string path = source.string();
    // Stays false until the destination entry has really been made. If an entry of that name was
    // already there, creation fails with the flag unset, and the clean-up below leaves that entry
    // alone.
    bool created = false;
    auto identity =
        copyEntry(Step{sourceFolder.get(), from->second, destinationFolder.get(), to->second, path, 0}, created);
    if (!identity && created) {
        // Only what this copy made goes; the error of the copy is what the caller needs to know.
        (void)OwnedCacheDeletion::remove(to->second, destinationFolder.get());
    }
    return identity;
}

Result<Bytes> BoundedFileCopy::copyEntry(const Step& step, bool& created) {
    if (auto checked = checkPoint(); !checked) return fail(checked.error());
    if (step.depth >= HistoryStorageDefaults::folderDepthLimit) return failure(folderTooDeepText);
    if (auto charged =
            charge(static_cast<std::int64_t>(step.name.size()) + HistoryStorageDefaults::copyEntryOverheadBytes);
        !charged) {
        return fail(charged.error());
    }
    // The status is read by name before anything is opened, so an unsupported kind is refused
    // without opening it. It is also the baseline that the folder and file copies compare with
    // later.
    auto status = EntryStatus::of(step.sourceFolder, step.name, step.path);
    if (!status) return fail(status.error());
    if (status->isSymbolicLink()) return copyLink(step, created);
    if (status->isFolder()) return copyFolder(step, *status, created);
    if (status->isRegularFile()) return copyFile(step, *status, created);
    return failure(unsupportedFileText);
}

// Only the target is carried over; permissions and times of the link are not, and the identity
// depends on the target alone.
Result<Bytes> BoundedFileCopy::copyLink(const Step& step, bool& created) {
    auto target = linkTarget(step.sourceFolder, step.name, step.path);
    if (!target) return fail(target.error());
    // Charged before the link is created, so a target over the budget leaves nothing behind.
    if (auto charged = charge(static_cast<std::int64_t>(target->size())); !charged) return fail(charged.error());
    if (::symlinkat(target->c_str(), step.destinationFolder, step.destinationName.c_str()) != 0) {
        return fail(posixError(errno, "create link for " + step.path));
    }
    created = true;
    return FileIdentity::link(*target);
}

Result<Bytes> BoundedFileCopy::copyFolder(const Step& step, const EntryStatus& status, bool& created) {
    FileDescriptor source(
        ::openat(step.sourceFolder, step.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source) {
        // ELOOP or ENOTDIR: no longer the folder that was examined.
        if (errno == ELOOP || errno == ENOTDIR) return failure(sourceChangedText);
        return failure(enumerationFailedText);
    }
    // Reads the status again, this time through the descriptor, to make sure that the opened
    // folder is the one examined by name. From here on the descriptor keeps referring to that
    // folder even if its name is given to another.
    auto opened = EntryStatus::of(source.get(), step.path);
    if (!opened) return fail(opened.error());
    if (!opened->isUnchanged(status)) return failure(sourceChangedText);

    // Private while it fills; it gets the source's permissions once complete.
    if (::mkdirat(step.destinationFolder, step.destinationName.c_str(), 0700) != 0) {
        return fail(posixError(errno, "create folder for " + step.path));
    }
    // Set immediately after creation, so that the new folder is removed even if opening it on the
    // next line fails.
    created = true;
    FileDescriptor destination(::openat(step.destinationFolder, step.destinationName.c_str(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!destination) return fail(posixError(errno, "open copy of " + step.path));

    auto names = folderEntryNames(source.get(), step.path);
    if (!names) return failure(enumerationFailedText);
    std::vector<FileIdentity::Child> children;
    children.reserve(names->size());
    for (const std::string& name : *names) {
        const std::string path = childPath(step.path, name);
        // The flag of a child is not evaluated: this folder is new itself, so removing it from the
        // top also removes whatever the child left.
        bool childCreated = false;
        auto identity =
            copyEntry(Step{source.get(), name, destination.get(), name, path, step.depth + 1}, childCreated);
        if (!identity) return fail(identity.error());
        children.push_back({name, std::move(*identity)});
    }

    // Attributes are set while the copy still has its private, writable mode. Once the bits of a
    // read-only source are applied, an ordinary user could no longer set user attributes on it.
    auto attributes = copyAttributes(source.get(), destination.get(), step.path);
    if (!attributes) return fail(attributes.error());
    // Last, since creating the children moved the copy's modification time.
    auto metadata = copyMetadata(source.get(), status, destination.get(), step.path);
    if (!metadata) return fail(metadata.error());
    // Compares once more after everything has been read, so that a change during the copy is not
    // passed off as a consistent result. A status that cannot be read counts as a change.
    auto after = EntryStatus::of(source.get(), step.path);
    if (!after || !after->isUnchanged(status)) return failure(sourceChangedText);
    return FileIdentity::folder(FileIdentity::attributes(*attributes), *metadata, std::move(children));
}

Result<Bytes> BoundedFileCopy::copyFile(const Step& step, const EntryStatus& status, bool& created) {
    // Non-blocking: should the entry have been swapped for a pipe since it was examined, opening it
    // returns at once and the check below refuses it.
    FileDescriptor source(
        ::openat(step.sourceFolder, step.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!source) {
        if (errno == ELOOP) return failure(fileChangedText);
        return fail(posixError(errno, "open " + step.path));
    }
    // Repeats the status check on the open descriptor: the name may have been given to another
    // file between the examination and the open.
    auto opened = EntryStatus::of(source.get(), step.path);
    if (!opened) return fail(opened.error());
    if (!opened->isUnchanged(status)) return failure(fileChangedText);

    // Exclusive creation fails on an existing entry, and the flag below then stays unset. Mode
    // 0600 keeps other users out until the source's permissions are applied.
    FileDescriptor destination(::openat(step.destinationFolder, step.destinationName.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!destination) return fail(posixError(errno, "create copy of " + step.path));
    created = true;

    // The hash is fed with the same chunks that are written, so the content is read once and the
    // identity describes exactly the bytes handed to the copy.
    Sha256 content;
    for (;;) {
        if (auto checked = checkPoint(); !checked) return fail(checked.error());
        if (beforeRead_) beforeRead_();
        // The read may ask for one byte more than the budget allows, which tells an exact fit from
        // a growing file. With 10 bytes left and a file of 10, the first read leaves 0 and the
        // next finds the end; had the file grown, that next read would return a byte and its
        // charge would fail.
        auto chunk = readBoundedChunk(source.get(), buffer_, remaining_, step.path);
        if (!chunk) return fail(chunk.error());
        if (chunk->empty()) break;
        // Charged before writing, so bytes over the budget never reach the disk.
        if (auto charged = charge(static_cast<std::int64_t>(chunk->size())); !charged) return fail(charged.error());
        content.update(*chunk);
        if (auto written = writeAll(destination.get(), *chunk, "write copy of " + step.path); !written) {
            return fail(written.error());
        }
    }

    // The order matters: attributes need the writable mode of the new file, and the times come
    // after the last write because writing moves the modification time.
    auto attributes = copyAttributes(source.get(), destination.get(), step.path);
    if (!attributes) return fail(attributes.error());
    auto metadata = copyMetadata(source.get(), status, destination.get(), step.path);
    if (!metadata) return fail(metadata.error());
    // The metadata was taken from the status read before the copy, so a source that changed since
    // would give a mix of old and new. The finished copy is then given up and removed by the
    // outermost call.
    auto after = EntryStatus::of(source.get(), step.path);
    if (!after || !after->isUnchanged(status)) return failure(fileChangedRetryText);
    return FileIdentity::file(content.finish(), FileIdentity::attributes(*attributes), *metadata);
}

Result<std::vector<ExtendedAttributes::Attribute>> BoundedFileCopy::copyAttributes(int source, int destination,
                                                                                   const std::string& path) {
    auto names = ExtendedAttributes::userNames(source, path);
    if (!names) return fail(names.error());
    // The names are only compared with the budget, not charged; the values are charged through the
    // callback below. With 50 bytes left, names of 40 bytes pass and still leave 50 for the
    // values, while names of 60 bytes fail.
    std::int64_t nameBytes = 0;
    for (const std::string& name : *names)
        nameBytes += static_cast<std::int64_t>(name.size());
    if (nameBytes > remaining_) return failure(metadataTooLargeText);

    auto attributes = ExtendedAttributes::values(
        source, *names, [this](std::size_t size) { return charge(static_cast<std::int64_t>(size)); }, path);
    if (!attributes) return fail(attributes.error());
    // A missing list, as opposed to an error, is reported as attributes that changed between
    // listing and reading.
    if (!*attributes) return failure(metadataChangedText);
    // Collects what was really set on the copy rather than what the source has, since the identity
    // is later recomputed from the copy.
    std::vector<ExtendedAttributes::Attribute> held;
    held.reserve((*attributes)->size());
    for (ExtendedAttributes::Attribute& attribute : **attributes) {
        auto set = ExtendedAttributes::set(destination, attribute.name, attribute.value, path);
        if (!set) return fail(set.error());
        // A file system without user attributes holds none of them, and the copy's identity says so.
        if (!*set) break;
        held.push_back(std::move(attribute));
    }
    return held;
}

Result<Bytes> BoundedFileCopy::copyMetadata(int source, const EntryStatus& status, int destination,
                                            const std::string& path) {
    // The permission bits go first: on a file with access-control lists a later chmod would
    // rewrite the mask entry of the list just applied.
    if (::fchmod(destination, status.permissions()) != 0)
        return fail(posixError(errno, "set permissions of copy of " + path));
    auto accessControl = PosixAccessControl::read(source, path);
    if (!accessControl) return fail(accessControl.error());
    // Where the destination holds no access-control lists, the copy has its permission bits only.
    if (auto applied = accessControl->applyTo(destination, path); !applied) return fail(applied.error());
    // Access time first, then modification time, as futimens expects. Both come from the status
    // taken before the copy, because reading the source can move its access time.
    const std::array<timespec, 2> times{timespecOf(status.accessed), timespecOf(status.modified)};
    if (::futimens(destination, times.data()) != 0) return fail(posixError(errno, "set times of copy of " + path));
    // Read back from the copy instead of derived from the source, so the identity records what the
    // destination's file system actually kept.
    return FileIdentity::metadata(destination, path);
}

}  // namespace corvale
