/*
 * Builds history records out of clipboard contents: `pendingRecord` derives the summary, size and
 * details from a freshly made item and keeps that item as pending, and `storedForm` drops it
 * again.
 */
#include "tests/support/HistoryRecordSamples.h"

#include <algorithm>
#include <set>

namespace corvale::testing {

HistoryRecord pendingRecord(std::vector<ClipboardItem::Content> contents, std::optional<Bytes> details) {
    const ClipboardItem item(Uuid::random(), Date{1000.5}, std::move(contents), false);
    // A set, so a type present in several pasteboard items is listed once, in sorted order.
    std::set<std::string> types;
    std::int64_t bytes = 128;
    for (const auto& content : item.pasteboardItems()) {
        for (const auto& representation : content.representations) {
            types.insert(representation.type);
            // One representation of 5 bytes gives 128 + 88 + 5 = 221.
            bytes += 88 + static_cast<std::int64_t>(representation.data.size());
        }
    }
    HistoryRecord record;
    record.entry = HistoryEntry{item.id(),          item.date(),
                                item.kind(),        item.preview(),
                                item.fileURLs(),    std::vector<std::string>(types.begin(), types.end()),
                                item.isSensitive(), bytes};
    record.fingerprint = "fingerprint-" + item.id().string();
    record.folder = Uuid::random().string();
    record.byteCount = bytes;
    record.details =
        details ? *details : *HistoryRecord::Details{record.entry.fileURLs, record.entry.types, {}}.encode();
    // Given details replace the item's own files and types in the summary, so that both agree;
    // details that do not decode leave the summary as derived.
    if (details) {
        if (auto decoded = HistoryRecord::Details::decode(*details)) {
            record.entry.fileURLs = decoded->files;
            record.entry.types = decoded->types;
        }
    }
    record.pending = item;
    return record;
}

ClipboardItem::Content singleRepresentation(std::string type, Bytes data) {
    return ClipboardItem::Content{{ClipboardItem::Representation{std::move(type), std::move(data)}}};
}

HistoryRecord storedForm(HistoryRecord record) {
    record.pending.reset();
    return record;
}

}  // namespace corvale::testing
