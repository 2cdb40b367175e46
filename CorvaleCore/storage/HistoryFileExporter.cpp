/*
 * Copies the cached files an item points to into a folder of their own and returns the item with
 * its file URLs changed to the copies. `prepare` first looks for such URLs with `cachedFile` and
 * hands the item back untouched if there are none. Otherwise it checks the room and the token,
 * creates the folder, and copies and rewrites in a single pass over a copy of the item's contents.
 * An error in that pass removes the whole folder again.
 */
#include "CorvaleCore/storage/HistoryFileExporter.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Utf8.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/storage/BoundedFileCopy.h"
#include "CorvaleCore/storage/HistoryStorageDefaults.h"
#include "CorvaleCore/storage/HistoryStorageError.h"
#include "CorvaleCore/storage/OwnedCacheDeletion.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <cerrno>

namespace corvale {

namespace {

constexpr LocalizedText insufficientSpaceText{"HistoryFileExporterIntl", "insufficientSpace",
                                              "There is not enough room in the history to put these files back.",
                                              "HistoryFileExporter: insufficientSpace."};
const LocalizedTextTable table{&insufficientSpaceText};

/// The cached file that `representation` names: a file URL whose standardised path lies under `root`
/// (a folder path ending in "/").
std::optional<FileUrl> cachedFile(const ClipboardItem::Representation& representation, const std::string& root) {
    if (representation.type != ClipboardItem::fileUrlType) return std::nullopt;
    const auto text = decodeUtf8(representation.data);
    if (!text) return std::nullopt;
    auto url = FileUrl::parse(*text);
    // Normalising resolves ".." in the text of the path, without looking at the disk, so
    // "<root>../other" does not count as inside. The "/" that ends `root` keeps out a neighbour
    // such as "<folder>-other".
    if (!url || !std::filesystem::path(url->path()).lexically_normal().string().starts_with(root)) return std::nullopt;
    return url;
}

}  // namespace

Result<HistoryPayloadStore::PreparedExport> HistoryFileExporter::prepare(const ClipboardItem& item,
                                                                         const HistoryRecord& record,
                                                                         const std::string& token,
                                                                         std::int64_t availableBytes) const {
    const std::string root = (payloads / record.folder).lexically_normal().string() + "/";
    bool anyCached = false;
    for (const auto& content : item.pasteboardItems()) {
        for (const auto& representation : content.representations)
            anyCached = anyCached || cachedFile(representation, root).has_value();
    }
    // Comes before the room and token checks, so an item without cached files succeeds even with 0
    // bytes available.
    if (!anyCached) return HistoryPayloadStore::PreparedExport{item, 0};
    // Compared with the whole record's byte count, which is also the budget of the copy, so the
    // copy cannot be allowed more than is available.
    if (availableBytes < record.byteCount) {
        return fail(HistoryStorageError::failure(localized(insufficientSpaceText)));
    }
    // The token names a folder of the payload root, and nothing else may be created or deleted here.
    if (!Uuid::parse(token)) return fail(posixError(EINVAL, "export to " + token));

    const std::filesystem::path exportFolder = payloads / token;
    if (auto created = createDirectories(exportFolder, 0700); !created) return fail(created.error());
    // One copier serves all files, so the byte budget and the time limit apply to their sum, not
    // to each file.
    BoundedFileCopy copy(record.byteCount, HistoryStorageDefaults::cachedFileTimeout);
    auto exported = [&]() -> Result<ClipboardItem> {
        std::vector<ClipboardItem::Content> contents = item.pasteboardItems();
        for (std::size_t index = 0; index < contents.size(); ++index) {
            for (auto& representation : contents[index].representations) {
                const auto cached = cachedFile(representation, root);
                if (!cached) continue;
                // The item's index keeps files of the same name from different items apart.
                const std::filesystem::path folder = exportFolder / "files" / std::to_string(index);
                if (auto created = createDirectories(folder, 0700); !created) return fail(created.error());
                const std::filesystem::path destination = folder / cached->lastPathComponent();
                if (auto copied = copy.copy(cached->path(), destination); !copied) return fail(copied.error());
                // The trailing "/" is put back for folders, so that the rewritten URL still
                // denotes a folder.
                const auto url = FileUrl::fromPath(destination.string() + (cached->hasDirectoryPath() ? "/" : ""));
                if (!url) return fail(posixError(EINVAL, "export to " + destination.string()));
                representation.data = bytesOf(url->absoluteString());
            }
        }
        return ClipboardItem(item.id(), item.date(), std::move(contents), item.isSensitive());
    }();
    // Files copied before the failure lie in this folder too, so removing it undoes the partial
    // export.
    if (!exported) {
        (void)OwnedCacheDeletion::remove(exportFolder);
        return fail(exported.error());
    }
    return HistoryPayloadStore::PreparedExport{std::move(*exported), copy.charged()};
}

}  // namespace corvale
