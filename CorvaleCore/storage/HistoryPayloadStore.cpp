/*
 * Works out which payload folders are still needed and deletes the others. Needed folders come
 * from sets held in ownership_, while leases are also mirrored to disk, because an export must
 * outlive the process that put it on the clipboard. Each save writes the whole in-memory lease map
 * over the file, so loadClipboardOwnership has to run before the methods that save, or the leases
 * of the previous run are lost. An export begins in reserveExport, is confirmed or replaced by
 * observeClipboard, and its folder goes in a later collectGarbage.
 */
#include "CorvaleCore/storage/HistoryPayloadStore.h"

#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/storage/HistoryFileExporter.h"
#include "CorvaleCore/storage/HistoryStorageError.h"
#include "CorvaleCore/storage/OwnedCacheDeletion.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <fcntl.h>

#include <cerrno>

namespace corvale {

namespace {

constexpr LocalizedText unverifiedOwnershipText{"HistoryPayloadStoreIntl", "unverifiedOwnership",
                                                "Corvale could not check which history files the clipboard still uses.",
                                                "HistoryPayloadStore: unverifiedOwnership."};
constexpr LocalizedText missingOwnershipText{"HistoryPayloadStoreIntl", "missingOwnership",
                                             "The record of history files used by the clipboard is missing.",
                                             "HistoryPayloadStore: missingOwnership."};
constexpr LocalizedText invalidOwnershipText{"HistoryPayloadStoreIntl", "invalidOwnership",
                                             "The record of history files used by the clipboard is damaged.",
                                             "HistoryPayloadStore: invalidOwnership."};
const LocalizedTextTable table{&unverifiedOwnershipText, &missingOwnershipText, &invalidOwnershipText};

/// `content` without origin markers, with the marker of `token` at its end.
ClipboardItem::Content markedWithOrigin(const ClipboardItem::Content& content, const std::string& token) {
    // Earlier markers are dropped so that an item copied again names just one token: text, html
    // and an old marker become text, html and the new marker.
    ClipboardItem::Content marked;
    for (const auto& representation : content.representations) {
        if (representation.type != ClipboardItem::originPasteboardType)
            marked.representations.push_back(representation);
    }
    marked.representations.push_back(
        ClipboardItem::Representation{std::string(ClipboardItem::originPasteboardType), bytesOf(token)});
    return marked;
}

// Matches the ExportPreparer signature so that it can stand in as the default. The exporter is
// built for this one call, so no state passes from one export to the next.
Result<HistoryPayloadStore::PreparedExport> exportCachedFiles(const std::filesystem::path& payloadRoot,
                                                              const ClipboardItem& item, const HistoryRecord& record,
                                                              const std::string& token, std::int64_t availableBytes) {
    return HistoryFileExporter{payloadRoot}.prepare(item, record, token, availableBytes);
}

}  // namespace

// An empty std::function tests false, which selects the default preparer. Ownership starts out
// unknown even when the clipboard was verified; loading, or observing a clipboard without a token,
// settles it.
HistoryPayloadStore::HistoryPayloadStore(HistoryStoragePaths paths, std::optional<std::string> activeClipboardToken,
                                         bool clipboardVerified, ExportPreparer prepareExport)
    : paths_(std::move(paths)),
      activeClipboardToken_(std::move(activeClipboardToken)),
      clipboardVerified_(clipboardVerified),
      prepareExport_(prepareExport ? std::move(prepareExport) : exportCachedFiles) {}

void HistoryPayloadStore::setCommitted(const std::vector<HistoryRecord>& records) {
    // The set is replaced, not extended: a folder missing from `records` loses this protection and
    // can go in the next collection.
    ownership_.committed.clear();
    for (const HistoryRecord& record : records)
        ownership_.committed.insert(record.folder);
}

void HistoryPayloadStore::discardStage(const std::string& folder) {
    // The staging mark goes even when the folder stays, since after a commit the committed set
    // protects it.
    ownership_.staging.erase(folder);
    // Only a folder name can be deleted here, never a path that leads elsewhere.
    if (ownership_.committed.contains(folder) || !Uuid::parse(folder)) return;
    (void)OwnedCacheDeletion::remove(paths_.payloadRoot() / folder);
}

std::int64_t HistoryPayloadStore::leasedBytes(const std::set<std::string>& excluding) const {
    return ownership_.leasedBytes(excluding);
}

Result<bool> HistoryPayloadStore::observeClipboard(const std::optional<std::string>& token,
                                                   std::optional<std::int64_t> version) {
    // Versions are compared only when both are present, and an equal one is accepted. After
    // version 7, an observation at 5 is turned away while 7 or 8 goes through.
    if (version && ownership_.clipboardVersion && *version < *ownership_.clipboardVersion) return false;
    activeClipboardToken_ = token;
    clipboardVerified_ = true;
    // With no token on the clipboard no export is in use there, so ownership is settled without
    // reading the leases file. With a token the flag keeps its value.
    if (!token) ownershipKnown_ = true;
    ownership_.observe(token, version);
    // A failed save does not roll back the observation: the new token and version stay in memory,
    // and the next successful save writes the matching leases.
    if (auto saved = saveClipboardOwnership(); !saved) return fail(saved.error());
    return true;
}

Result<void> HistoryPayloadStore::releaseClipboardLease(const std::string& token) {
    // Erasing a token that has no entry does nothing, so releasing twice is harmless apart from
    // the extra save.
    ownership_.reservations.erase(token);
    ownership_.leases.erase(token);
    return saveClipboardOwnership();
}

Result<void> HistoryPayloadStore::loadClipboardOwnership() {
    // Without an observation an absent token could not be told from an unknown one, and pruning
    // would drop a lease that is still in use.
    if (!clipboardVerified_) return fail(HistoryStorageError::failure(localized(unverifiedOwnershipText)));
    // Saves that a crash interrupted left their temporary files; none can be running now. A file that
    // cannot be removed only takes some space, so loading goes on.
    const std::string leasesName = paths_.leases().filename().string();
    (void)removeAbandonedTemporaries(paths_.storage(), [&](std::string_view target) { return target == leasesName; });
    ownershipKnown_ = false;
    auto contents = readFileContents(paths_.leases());
    // Only ENOENT means that no leases were recorded. Other read errors are returned below,
    // because leases may exist that could not be read.
    if (!contents && contents.error().domain == ErrorDomain::posix && contents.error().code == ENOENT) {
        if (activeClipboardToken_) return fail(HistoryStorageError::failure(localized(missingOwnershipText)));
        ownershipKnown_ = true;
        // Nothing is saved on this path, so a first start leaves no leases file behind.
        return {};
    }
    if (!contents) return fail(contents.error());
    auto leases = PayloadOwnership::decodeLeases(stringOf(*contents));
    if (!leases) return fail(leases.error());
    // Checked before ownership_ is touched, so a damaged file changes neither the leases in memory
    // nor the file itself.
    if (!PayloadOwnership::areValid(*leases))
        return fail(HistoryStorageError::failure(localized(invalidOwnershipText)));
    ownershipKnown_ = true;
    ownership_.load(*leases, activeClipboardToken_);
    // Writes the pruned map back, so leases of tokens no longer on the clipboard disappear from
    // disk as well.
    return saveClipboardOwnership();
}

Result<void> HistoryPayloadStore::collectGarbage(const std::vector<HistoryRecord>& projected) {
    // Must come before the first deletion: after a crash the file on disk is all that tells which
    // exports the clipboard uses.
    if (auto saved = saveClipboardOwnership(); !saved) return saved;
    ownership_.projected.clear();
    for (const HistoryRecord& record : projected)
        ownership_.projected.insert(record.folder);

    // Union of all reasons to keep a folder; one of them is enough.
    std::set<std::string> keep = ownership_.pinnedFolders();
    for (const auto* folders : {&ownership_.committed, &ownership_.projected, &ownership_.staging}) {
        keep.insert(folders->begin(), folders->end());
    }

    const std::filesystem::path root = paths_.payloadRoot();
    // Names are gathered before anything is deleted, because it is unspecified whether a directory
    // iterator notices entries removed while it runs.
    std::vector<std::string> names;
    std::error_code listingError;
    for (std::filesystem::directory_iterator entries(root, listingError), end; !listingError && entries != end;
         entries.increment(listingError)) {
        names.push_back(entries->path().filename().string());
    }
    // A missing root or a listing that breaks off ends here, before any deletion.
    if (listingError) return fail(posixError(listingError.value(), "list " + root.string()));

    // Each folder goes on its own, so one that cannot be deleted does not keep the others.
    std::optional<Error> firstFailure;
    for (const std::string& name : names) {
        // Only UUID-named folders are the history's own; anything else in the root is left alone.
        if (!Uuid::parse(name) || keep.contains(name)) continue;
        FileDescriptor rootDescriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Ends the whole run, unlike a failed deletion below, since the remaining names need the
        // same root.
        if (!rootDescriptor) return fail(posixError(errno, "open " + root.string()));
        if (auto removed = OwnedCacheDeletion::remove(name, rootDescriptor.get()); !removed && !firstFailure) {
            firstFailure = removed.error();
        }
    }
    if (firstFailure) return fail(*firstFailure);
    return {};
}

Result<ClipboardItem> HistoryPayloadStore::reserveExport(const ClipboardItem& item, const HistoryRecord& record,
                                                         std::int64_t availableBytes) {
    // The token doubles as the name of the export folder, which is why it is a UUID: garbage
    // collection considers only such names.
    const std::string token = Uuid::random().string();
    auto prepared = prepareExport_(paths_.payloadRoot(), item, record, token, availableBytes);
    if (!prepared) return fail(prepared.error());

    // With zero bytes exported there is no folder to protect, so no lease is made and nothing is
    // saved, but the item still gets its marker.
    if (prepared->exportedBytes > 0) {
        // The outer key is the clipboard token and the inner key the folder; here both are the
        // same, as in {T: {T: 7}} for a 7-byte export.
        ownership_.leases[token] = {{token, prepared->exportedBytes}};
        ownership_.reservations.insert(token);
        if (auto saved = saveClipboardOwnership(); !saved) {
            // The item is never handed out, so nothing can refer to the export, even when the file
            // that names it was replaced before its flush failed; the next save drops that lease.
            ownership_.reservations.erase(token);
            ownership_.leases.erase(token);
            (void)OwnedCacheDeletion::remove(paths_.payloadRoot() / token);
            return fail(saved.error());
        }
    }

    // The item is rebuilt with its id, date and sensitivity unchanged; only the representations
    // differ, by the marker that later identifies the token on the clipboard.
    std::vector<ClipboardItem::Content> contents;
    for (const auto& content : prepared->item.pasteboardItems())
        contents.push_back(markedWithOrigin(content, token));
    return ClipboardItem(prepared->item.id(), prepared->item.date(), std::move(contents), prepared->item.isSensitive());
}

Result<void> HistoryPayloadStore::saveClipboardOwnership() const {
    // Encodes the complete map, so an empty one is written as "{}" and the file is kept.
    auto text = PayloadOwnership::encodeLeases(ownership_.leases);
    if (!text) return fail(text.error());
    // Garbage collection deletes on the strength of this file, so only a durable save counts.
    return requireDurable(writeFileAtomically(paths_.leases(), byteViewOf(*text), 0600));
}

}  // namespace corvale
