/*
 * Recomputes the identity of a cached file, folder or link by walking it from its parent folder's
 * descriptor. digest opens the parent and calls identity, which checks each entry, charges for it
 * and hands it to the link, file or folder case; folders call identity again for their children.
 * All of them draw on one byte count, deadline and cancellation query through charge, so an
 * instance has a single allowance for everything it reads.
 */
#include "CorvaleCore/storage/CachedFileIntegrity.h"

#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Hex.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Sha256.h"
#include "CorvaleCore/storage/BoundedFileCopy.h"
#include "CorvaleCore/storage/EntryStatus.h"
#include "CorvaleCore/storage/ExtendedAttributes.h"
#include "CorvaleCore/storage/FileIdentity.h"
#include "CorvaleCore/storage/HistoryStorageDefaults.h"
#include "CorvaleCore/storage/HistoryStorageError.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvale {

namespace {

constexpr LocalizedText damagedFileText{"CachedFileIntegrityIntl", "damagedFile",
                                        "A file kept with this history item is damaged or cannot be checked.",
                                        "CachedFileIntegrity: damagedFile."};
const LocalizedTextTable table{&damagedFileText};

// The unexpected value converts to a Result of whichever type the caller returns.
tl::unexpected<Error> damagedFile() { return fail(HistoryStorageError::failure(localized(damagedFileText))); }

}  // namespace

// A negative limit becomes 0, which refuses even the first entry. The deadline runs from here and
// not from the call of digest.
CachedFileIntegrity::CachedFileIntegrity(std::int64_t limit, std::function<bool()> isCancelled)
    : remaining_(std::max<std::int64_t>(limit, 0)),
      deadline_(BoundedFileCopy::systemUptime() + HistoryStorageDefaults::cachedFileTimeout),
      isCancelled_(std::move(isCancelled)) {}

Result<std::string> CachedFileIntegrity::digest(const std::filesystem::path& path) {
    const auto parts = parentAndName(path);
    if (!parts) return damagedFile();
    // O_PATH gives a descriptor that only serves to reach the entry, so the parent folder need not
    // be readable.
    FileDescriptor folder(::open(parts->first.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return damagedFile();
    // The cause of a failure inside is dropped here; callers of digest see only "damagedFile".
    auto entry = identity(folder.get(), parts->second, 0);
    if (!entry) return damagedFile();
    return lowerHex(*entry);
}

Result<void> CachedFileIntegrity::charge(std::int64_t bytes) {
    // Compared before subtracting, so the count never goes below zero: with 5 bytes left, 5 are
    // accepted and 6 refused. A size that turned negative in conversion is refused too.
    if ((isCancelled_ && isCancelled_()) || BoundedFileCopy::systemUptime() > deadline_ || bytes < 0 ||
        bytes > remaining_) {
        return damagedFile();
    }
    remaining_ -= bytes;
    return {};
}

Result<Bytes> CachedFileIntegrity::identity(int folder, const std::string& name, int depth) {
    if (depth >= HistoryStorageDefaults::folderDepthLimit) return damagedFile();
    auto status = EntryStatus::of(folder, name, name);
    if (!status) return fail(status.error());
    if (!status->isSymbolicLink() && !status->isFolder() && !status->isRegularFile()) return damagedFile();
    // Paid before the entry is opened or its link target read. An entry named "a.txt" costs 5 +
    // 128 = 133 bytes; a link costs nothing beyond that.
    if (auto charged = charge(static_cast<std::int64_t>(name.size()) + HistoryStorageDefaults::copyEntryOverheadBytes);
        !charged) {
        return fail(charged.error());
    }
    if (status->isSymbolicLink()) {
        auto target = linkTarget(folder, name, name);
        if (!target) return fail(target.error());
        return FileIdentity::link(*target);
    }

    // Non-blocking and checked against the status above, so that an entry swapped for a pipe is
    // refused rather than waited on.
    const int flags = status->isFolder() ? O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC
                                         : O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor opened(::openat(folder, name.c_str(), flags));
    if (!opened) return fail(posixError(errno, "open " + name));
    auto openedStatus = EntryStatus::of(opened.get(), name);
    if (!openedStatus) return fail(openedStatus.error());
    if (!openedStatus->isUnchanged(*status)) return damagedFile();
    return status->isFolder() ? folderIdentity(opened.get(), depth) : fileIdentity(opened.get());
}

Result<Bytes> CachedFileIntegrity::fileIdentity(int descriptor) {
    Sha256 content;
    for (;;) {
        auto chunk = readBoundedChunk(descriptor, buffer_, remaining_, "cached file");
        if (!chunk) return fail(chunk.error());
        if (chunk->empty()) break;
        // Charging chunk by chunk also checks cancellation and the deadline during a long file.
        if (auto charged = charge(static_cast<std::int64_t>(chunk->size())); !charged) return fail(charged.error());
        content.update(*chunk);
    }
    auto attributes = attributeIdentity(descriptor);
    if (!attributes) return fail(attributes.error());
    auto metadata = FileIdentity::metadata(descriptor, "cached file");
    if (!metadata) return fail(metadata.error());
    return FileIdentity::file(content.finish(), *attributes, *metadata);
}

Result<Bytes> CachedFileIntegrity::folderIdentity(int descriptor, int depth) {
    auto names = folderEntryNames(descriptor, "cached folder");
    if (!names) return fail(names.error());
    std::vector<FileIdentity::Child> children;
    children.reserve(names->size());
    for (const std::string& name : *names) {
        // The open descriptor of each folder is held while its children are read, so the depth
        // limit also bounds how many are open at once. One child that fails makes the whole folder
        // fail.
        auto child = identity(descriptor, name, depth + 1);
        if (!child) return fail(child.error());
        children.push_back({name, std::move(*child)});
    }
    auto attributes = attributeIdentity(descriptor);
    if (!attributes) return fail(attributes.error());
    auto metadata = FileIdentity::metadata(descriptor, "cached folder");
    if (!metadata) return fail(metadata.error());
    return FileIdentity::folder(*attributes, *metadata, std::move(children));
}

Result<Bytes> CachedFileIntegrity::attributeIdentity(int descriptor) {
    auto names = ExtendedAttributes::userNames(descriptor, "cached file");
    if (!names) return fail(names.error());
    // Values are charged by size through the callback, from the same count as file content.
    auto attributes = ExtendedAttributes::values(
        descriptor, *names, [this](std::size_t size) { return charge(static_cast<std::int64_t>(size)); },
        "cached file");
    if (!attributes) return fail(attributes.error());
    // The call can succeed and still hold no attributes; that counts as damage and is never hashed
    // as an empty set.
    if (!*attributes) return damagedFile();
    return FileIdentity::attributes(**attributes);
}

}  // namespace corvale
