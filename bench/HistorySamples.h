/*
 * Builds the throwaway histories that benchmarks run against: a temporary folder, records made
 * from plain text, and a repository filled with them. A ScratchFolder must outlive the
 * repositories opened in it, since its destructor deletes the whole tree.
 */
#pragma once

#include "CorvaleCore/storage/HistoryRepository.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace corvale::bench {

/// A private folder for one benchmark, removed afterwards.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvale-bench.XXXXXX").string();
        // mkdtemp replaces the six X characters inside pattern itself, so path can be set only
        // after this call.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

// The random item id doubles as the fingerprint, so records with equal text still differ. When
// data is given it becomes the content, while text remains the preview.
inline HistoryRecord textRecord(const std::string& text, Bytes data = {}) {
    ClipboardItem::Content content{{{"public.utf8-plain-text", data.empty() ? bytesOf(text) : std::move(data)}}};
    ClipboardItem item(Uuid::random(), Date::now(), {std::move(content)}, false);
    HistoryRecord record;
    record.entry = HistoryEntry{item.id(), item.date(), item.kind(), text, {}, {"public.utf8-plain-text"}, false, 300};
    record.fingerprint = item.id().string();
    record.folder = Uuid::random().string();
    record.byteCount = 300;
    record.details = *HistoryRecord::Details{{}, {"public.utf8-plain-text"}, {}}.encode();
    // Moved last, because the entry and fingerprint above read from item.
    record.pending = std::move(item);
    return record;
}

/// A committed history of `count` small text records, newest first, as loaded back.
inline std::vector<HistoryRecord> fillHistory(HistoryRepository& repository, int count) {
    std::vector<HistoryRecord> records;
    for (int index = 0; index < count; ++index)
        records.push_back(textRecord("record " + std::to_string(index)));
    if (!repository.commit(records)) std::abort();
    return *repository.load();
}

}  // namespace corvale::bench
