#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/FileUrl.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Date.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

/// The light summary of a history record that the user interface lists, searches and shows.
/// A plain value, usable from any thread.
struct HistoryEntry {
    /// The captured item's identifier; the record's key everywhere.
    Uuid id;
    Date date;
    ClipboardItem::Kind kind = ClipboardItem::Kind::other;
    /// The one-line preview made when the record was staged, stored unchanged.
    std::string preview;
    std::vector<FileUrl> fileURLs;
    /// The item's pasteboard types, distinct and sorted ascending.
    std::vector<std::string> types;
    bool isSensitive = false;
    /// Bytes charged against the history's storage budget; equal to the record's `byteCount`.
    std::int64_t storageBytes = 0;

    bool operator==(const HistoryEntry&) const = default;
};

/// One record of the history as the storage engine keeps it. A plain value, usable from any thread.
struct HistoryRecord {
    /// The details document stored with a record: a JSON object with "files" (absolute file URL
    /// strings), "types" and, only when the files were cached into the payload folder,
    /// "cachedDigests" (file URL string to integrity digest).
    struct Details {
        std::vector<FileUrl> files;
        std::vector<std::string> types;
        /// Absent when the files were not cached; an empty map is kept apart from absence.
        std::optional<std::map<std::string, std::string>> cachedDigests;

        /// Compact JSON bytes with the keys "files", "types" and, when present, "cachedDigests".
        /// Fails only for a type or digest key that is not valid UTF-8.
        [[nodiscard]] Result<Bytes> encode() const;

        /// The document in `json`. Unknown keys are ignored; a missing "files" or "types", a value of
        /// the wrong type, or a "files" string that is not a file URL is an error.
        [[nodiscard]] static Result<Details> decode(ByteView json);

        bool operator==(const Details&) const = default;
    };

    HistoryEntry entry;
    /// Recognises a repeated copy of the same content.
    std::string fingerprint;
    /// The record's payload folder under the payload root: a canonical UUID text.
    std::string folder;
    /// The record's accounted size, never negative; equal to `entry.storageBytes`.
    std::int64_t byteCount = 0;
    /// The details document exactly as encoded when the record was staged.
    Bytes details;
    /// The captured item until the record is written; absent for every record read back.
    std::optional<ClipboardItem> pending;

    bool operator==(const HistoryRecord&) const = default;
};

}  // namespace corvale
