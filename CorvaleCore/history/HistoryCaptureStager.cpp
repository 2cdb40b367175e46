/*
 * Turns a clipboard item into a history record held in memory, or into an error that says why
 * there is none. `prepare` first reduces file items to references and compares the raw data with
 * the limit, so that an oversized copy fails before any file is touched. If files are to be
 * cached, it copies them into the record's payload folder and points the record at the copies. It
 * then adds up everything the record is charged for and checks the limit again. Nothing here
 * removes the payload folder when a later step fails; that is left to the caller.
 */
#include "CorvaleCore/history/HistoryCaptureStager.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Sha256.h"
#include "CorvaleCore/runtime/UnicodeText.h"
#include "CorvaleCore/runtime/Utf8.h"
#include "CorvaleCore/storage/BoundedFileCopy.h"
#include "CorvaleCore/storage/CachedFileIntegrity.h"
#include "CorvaleCore/storage/HistoryStorageDefaults.h"
#include "CorvaleCore/storage/HistoryStorageError.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <set>

namespace corvale {

namespace {

constexpr std::string_view tableName = "HistoryCaptureStagerIntl";
constexpr LocalizedText cancelledText{tableName, "cancelled", "The copy was not saved because it was cancelled.",
                                      "HistoryCaptureStager: cancelled."};
constexpr LocalizedText storageLimitExceededText{tableName, "storageLimitExceeded",
                                                 "The copy is larger than the history's storage limit.",
                                                 "HistoryCaptureStager: storageLimitExceeded."};
constexpr LocalizedText budgetExceededText{tableName, "budgetExceeded",
                                           "The copy does not fit in the history's storage limit.",
                                           "HistoryCaptureStager: budgetExceeded."};
constexpr LocalizedText recoveryRequiredText{tableName, "recoveryRequired",
                                             "Files cannot be kept until the history storage is repaired.",
                                             "HistoryCaptureStager: recoveryRequired."};
constexpr LocalizedText recursiveSourceText{tableName, "recursiveSource",
                                            "A folder that contains the clipboard history cannot be kept in it.",
                                            "HistoryCaptureStager: recursiveSource."};
const LocalizedTextTable table{&cancelledText, &storageLimitExceededText, &budgetExceededText, &recoveryRequiredText,
                               &recursiveSourceText};

/// The largest file manager's type kept with a file: larger ones carry more than a description.
constexpr std::size_t fileManagerTypeByteLimit = 256;
constexpr std::string_view ellipsis = "…";

/// `path` with "." and ".." resolved and the links of its parent folders followed (never the last
/// component, which a copy does not follow either), without a trailing "/".
std::string standardisedPath(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    // A path such as "/a/b/" keeps its trailing slash when normalised and then has no file name;
    // its parent path is "/a/b".
    if (!normal.has_filename()) normal = normal.parent_path();
    std::error_code ignored;
    // Works for parents that do not exist yet, as with a copy's destination. On an error the
    // result is empty and the lexical form is kept.
    const auto parent = std::filesystem::weakly_canonical(normal.parent_path(), ignored);
    if (!parent.empty()) normal = parent / normal.filename();
    return normal.string();
}

// Makes a prefix test compare whole components: "/a/bc" starts with "/a/b" but not with "/a/b/".
std::string withTrailingSlash(std::string path) {
    if (!path.ends_with('/')) path += '/';
    return path;
}

/// Feeds `bytes` framed by its length as an unsigned 64-bit big-endian integer.
void addField(Sha256& hasher, ByteView bytes) {
    std::array<std::uint8_t, 8> length{};
    std::uint64_t size = bytes.size();
    // Filled from the last byte backwards: a size of 258 gives six zero bytes, then 1 and 2.
    for (std::size_t index = length.size(); index-- > 0; size >>= 8)
        length[index] = static_cast<std::uint8_t>(size);
    hasher.update(length);
    hasher.update(bytes);
}

/// The file URL of the item's first "public.file-url" representation, when it is one.
std::optional<FileUrl> firstFileUrl(const ClipboardItem::Content& content) {
    // A missing type, text that is not UTF-8 and text that is no file URL all give nothing, and
    // the caller then keeps the content unchanged.
    const Bytes* data = content.data(ClipboardItem::fileUrlType);
    if (data == nullptr) return std::nullopt;
    const auto text = decodeUtf8(*data);
    return text ? FileUrl::parse(*text) : std::nullopt;
}

// Counts the data alone, without type names or overheads, so it is a lower bound on what the
// record will be charged.
std::int64_t dataBytes(const ClipboardItem& item) {
    std::int64_t total = 0;
    for (const auto& content : item.pasteboardItems()) {
        for (const auto& representation : content.representations)
            total += static_cast<std::int64_t>(representation.data.size());
    }
    return total;
}

Error storageError(const LocalizedText& text) { return HistoryStorageError::failure(localized(text)); }

/// What caching the item's files produced.
struct CachedFiles {
    // Keeps the id, date and sensitivity of the original, with the file URLs pointing to the
    // copies.
    ClipboardItem item;
    // Integrity digests by the absolute URL of each copy.
    std::map<std::string, std::string> digests;
    // What the copies used up of the byte budget.
    std::int64_t bytes = 0;
    // One hash over the identities of all copied files, in item order.
    Sha256::Digest identity{};
};

// `remaining` is the budget for the copies, what the item's own data leaves of `maxStorageBytes`.
// The checks on storage, location, size and free space all come before the first folder is
// created.
Result<CachedFiles> cacheFiles(const ClipboardItem& stored, const std::filesystem::path& payloads,
                               const std::string& folder, std::int64_t maxStorageBytes, std::int64_t remaining,
                               bool storageAvailable, const std::function<bool()>& isCancelled) {
    if (!storageAvailable) return fail(storageError(recoveryRequiredText));
    const std::string root = standardisedPath(payloads);
    const auto urls = stored.fileURLs();
    std::vector<std::filesystem::path> sources;
    for (const auto& url : urls) {
        // Copying a folder that holds the payloads would copy the history into itself. With a root
        // of "/h/data/payloads", the source "/h/data" is refused, while "/h/dat" passes.
        if (root.starts_with(withTrailingSlash(standardisedPath(url.path())))) {
            return fail(storageError(recursiveSourceText));
        }
        sources.emplace_back(url.path());
    }
    // One copier serves the whole item, so its budget runs down across the files instead of
    // starting anew for each.
    BoundedFileCopy copier(std::max<std::int64_t>(remaining, 0), HistoryStorageDefaults::cachedFileTimeout,
                           BoundedFileCopy::systemUptime, BoundedFileCopy::volumeFreeBytes, {}, isCancelled);
    auto estimate = copier.estimatedSize(sources);
    if (!estimate) return fail(estimate.error());
    if (auto room = copier.requireFreeSpace(payloads, *estimate); !room) return fail(room.error());

    CachedFiles cached;
    Sha256 identities;
    std::vector<ClipboardItem::Content> contents;
    for (std::size_t index = 0; index < stored.pasteboardItems().size(); ++index) {
        const auto& content = stored.pasteboardItems()[index];
        const auto source = firstFileUrl(content);
        if (!source) {
            contents.push_back(content);
            continue;
        }
        // The index keeps equal names apart: two files called "x.txt" from different folders go to
        // "0/x.txt" and "1/x.txt".
        const std::filesystem::path destination =
            payloads / folder / "files" / std::to_string(index) / source->lastPathComponent();
        // Also catches a source that is the payload root itself, which passes the first check
        // because the root has no trailing slash there.
        if (standardisedPath(destination).starts_with(withTrailingSlash(standardisedPath(source->path())))) {
            return fail(storageError(recursiveSourceText));
        }
        if (auto created = createDirectories(destination.parent_path(), 0700); !created) return fail(created.error());
        auto identity = copier.copy(source->path(), destination);
        if (!identity) return fail(identity.error());
        identities.update(*identity);
        // Assigned, not added, because the copier's remainder is already cumulative: with a budget
        // of 1000 and 300 left after the second file, the total is 700.
        cached.bytes = remaining - copier.remaining();

        // The trailing slash keeps a folder's URL marked as a folder.
        const auto destinationUrl = FileUrl::fromPath(destination.string() + (source->hasDirectoryPath() ? "/" : ""));
        if (!destinationUrl) return fail(posixError(EINVAL, "cache to " + destination.string()));
        // Taken from the copy, not the source, because the copy is what the record refers to from
        // now on.
        auto digest = CachedFileIntegrity(maxStorageBytes, isCancelled).digest(destination);
        if (!digest) return fail(digest.error());
        cached.digests[destinationUrl->absoluteString()] = std::move(*digest);

        ClipboardItem::Content rebuilt = content;
        // Only the file URL is rewritten; the other representations keep describing the original.
        for (auto& representation : rebuilt.representations) {
            if (representation.type == ClipboardItem::fileUrlType) {
                representation.data = bytesOf(destinationUrl->absoluteString());
            }
        }
        contents.push_back(std::move(rebuilt));
    }
    cached.identity = identities.finish();
    cached.item = ClipboardItem(stored.id(), stored.date(), std::move(contents), stored.isSensitive());
    return cached;
}

}  // namespace

// The domain is what `isRejection` tests, so callers can tell a refused copy from other failures
// without reading the localized message.
Error HistoryCaptureStager::rejection(std::string message) {
    return corvaleError(ErrorDomain::historyCaptureRejection, std::move(message));
}

bool HistoryCaptureStager::isRejection(const Error& error) {
    return error.domain == ErrorDomain::historyCaptureRejection;
}

Result<HistoryRecord> HistoryCaptureStager::prepare(const ClipboardItem& item, const std::string& folder,
                                                    bool cacheFiles, std::int64_t maxStorageBytes,
                                                    bool storageAvailable,
                                                    const std::function<bool()>& isCancelled) const {
    if (isCancelled && isCancelled()) return fail(rejection(localized(cancelledText)));
    const ClipboardItem stored = fileReferencesOnly(item);
    const std::int64_t itemBytes = dataBytes(stored);
    // Data exactly as large as the limit passes here, though the full charge below can still
    // exceed it.
    if (maxStorageBytes < itemBytes) return fail(rejection(localized(storageLimitExceededText)));

    ClipboardItem recordItem = stored;
    std::map<std::string, std::string> cachedDigests;
    std::int64_t cachedBytes = 0;
    // Computed before caching, so it covers the original file URLs; the copies' URLs contain the
    // record's own folder and would differ on every capture.
    std::string fingerprintText = fingerprint(stored);
    if (cacheFiles && !stored.fileURLs().empty()) {
        auto cached = corvale::cacheFiles(stored, payloads_, folder, maxStorageBytes, maxStorageBytes - itemBytes,
                                          storageAvailable, isCancelled);
        if (!cached) return fail(cached.error());
        recordItem = std::move(cached->item);
        cachedDigests = std::move(cached->digests);
        cachedBytes = cached->bytes;
        // The identities, not the copies' locations, so copying the same files again matches.
        fingerprintText += lowerHex(cached->identity);
    }

    // The set removes repeated types and puts them in sorted order.
    std::set<std::string> typeSet;
    for (const auto& content : stored.pasteboardItems()) {
        for (const auto& representation : content.representations)
            typeSet.insert(representation.type);
    }
    std::vector<std::string> types(typeSet.begin(), typeSet.end());

    // Encoded before the charge is added up, because the size of the JSON is part of it.
    HistoryRecord::Details details{recordItem.fileURLs(), types, std::nullopt};
    if (!cachedDigests.empty()) details.cachedDigests = std::move(cachedDigests);
    auto detailsJson = details.encode();
    if (!detailsJson) return fail(detailsJson.error());

    // Made from the item as copied, not from the one that points to the cached files.
    std::string preview = shortPreview(stored.preview());
    std::int64_t byteCount = static_cast<std::int64_t>(preview.size()) + HistoryStorageDefaults::recordOverheadBytes +
                             static_cast<std::int64_t>(detailsJson->size()) + cachedBytes;
    // Walks the item that will be stored, so a rewritten file URL is charged at its new length.
    for (const auto& content : recordItem.pasteboardItems()) {
        for (const auto& representation : content.representations) {
            byteCount += static_cast<std::int64_t>(representation.type.size() + representation.data.size()) +
                         HistoryStorageDefaults::representationOverheadBytes;
        }
    }
    // Can fail where the first check passed, since type names, overheads, details, preview and
    // cached files are now included.
    if (maxStorageBytes < byteCount) return fail(rejection(localized(budgetExceededText)));

    HistoryRecord record;
    record.entry = HistoryEntry{
        recordItem.id(),  recordItem.date(),        stored.kind(), std::move(preview), recordItem.fileURLs(),
        std::move(types), recordItem.isSensitive(), byteCount};
    record.fingerprint = std::move(fingerprintText);
    record.folder = folder;
    record.byteCount = byteCount;
    record.details = std::move(*detailsJson);
    // Moved last, because the entry above still reads from it. It carries the contents, which have
    // not been written to storage here.
    record.pending = std::move(recordItem);
    return record;
}

// Contents without a file URL pass unchanged. In the others, a representation stays only if it
// describes the file, and a file manager's own type only up to 256 bytes: 256 is kept, 257 is
// dropped.
ClipboardItem HistoryCaptureStager::fileReferencesOnly(const ClipboardItem& item) {
    std::vector<ClipboardItem::Content> contents = item.pasteboardItems();
    for (auto& content : contents) {
        if (content.data(ClipboardItem::fileUrlType) == nullptr) continue;
        std::erase_if(content.representations, [](const ClipboardItem::Representation& representation) {
            const bool kept = ClipboardItem::describesFile(representation.type) &&
                              (!ClipboardItem::isFileManagerPasteboardType(representation.type) ||
                               representation.data.size() <= fileManagerTypeByteLimit);
            return !kept;
        });
    }
    return ClipboardItem(item.id(), item.date(), std::move(contents), item.isSensitive());
}

// Leaves out the id and date, so copying the same contents again gives the same value. The
// sensitivity comes first, so the same text marked sensitive gives a different one.
std::string HistoryCaptureStager::fingerprint(const ClipboardItem& item) {
    Sha256 hasher;
    const std::uint8_t sensitive = item.isSensitive() ? 1 : 0;
    addField(hasher, ByteView(&sensitive, 1));
    for (const auto& content : item.pasteboardItems()) {
        // Marks where each content starts, so two contents with one representation each do not
        // hash like one content with two.
        addField(hasher, byteViewOf("item"));
        std::vector<const ClipboardItem::Representation*> kept;
        for (const auto& representation : content.representations) {
            // Sensitivity already counts through the flag, so the types that mark it are left out.
            if (!ClipboardItem::isSensitivePasteboardType(representation.type)) kept.push_back(&representation);
        }
        // Makes the order in which the types were offered irrelevant; a stable sort keeps repeated
        // types in their given order.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto* left, const auto* right) { return left->type < right->type; });
        for (const auto* representation : kept) {
            addField(hasher, byteViewOf(representation->type));
            addField(hasher, representation->data);
        }
    }
    return lowerHex(hasher.finish());
}

std::string HistoryCaptureStager::shortPreview(std::string_view text) {
    const auto limit = static_cast<std::size_t>(HistoryStorageDefaults::previewByteLimit);
    if (text.size() <= limit) return std::string(text);
    // Cuts between whole characters, at or below the limit. The ellipsis comes on top, so a
    // shortened preview can exceed the limit by its three bytes.
    std::string result(prefixOfCharactersWithinBytes(text, limit));
    result += ellipsis;
    return result;
}

}  // namespace corvale
