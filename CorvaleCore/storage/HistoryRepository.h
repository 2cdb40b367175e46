#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/CancellationFlag.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/storage/HistoryDatabase.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "CorvaleCore/storage/LocalizedTextContainment.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace corvale {

/// Where an image preview of a record comes from: a payload file, or bytes kept in the database or in
/// the pending item.
struct HistoryPreviewSource {
    std::variant<std::filesystem::path, Bytes> content;

    bool operator==(const HistoryPreviewSource&) const = default;
};

/// The only code that reads and writes the history database. It keeps the in-memory history (records,
/// newest first) as rows of `entries` and `representations` plus payload files: byte strings of up to
/// 256 bytes inside the database, longer ones in the record's payload folder ("metadata" for the
/// details document, "<item>-<type>.bin" for a representation), every one with its length and SHA-256
/// digest, which are checked whenever the bytes are read back. Every inconsistency is reported with its
/// own storage error. Not thread-safe: owned by the clipboard store and used only on the history worker
/// queue, except that one `TextSearch` may be asked from several threads at once while that queue's
/// task waits for them.
class HistoryRepository {
public:
    /// Runs inside every commit's transaction just before it is committed; a failure aborts the commit.
    using BeforeCommit = std::function<Result<void>()>;
    /// The integrity digest of a file cached into a payload folder, reading at most `byteLimit` bytes.
    using CachedFileDigest =
        std::function<Result<std::string>(const std::filesystem::path& file, std::int64_t byteLimit)>;

    /// Cached files are verified by `cachedFileDigest`; when none is given, by CachedFileIntegrity
    /// bounded by the record's byte count.
    explicit HistoryRepository(HistoryStoragePaths paths, BeforeCommit beforeCommit = {},
                               CachedFileDigest cachedFileDigest = {});

    [[nodiscard]] const HistoryStoragePaths& paths() const { return paths_; }

    /// Creates the private "Storage" and "Payloads" folders when missing (flushing each new name into
    /// its parent folder, so that a later commit never refers to a folder a power cut could lose) and
    /// opens the database, replacing the one open before. On failure the previous database stays.
    [[nodiscard]] Result<void> open();

    /// Closes the database; operations that need it fail with "unavailable" until the next `open`.
    void close() {
        database_.reset();
        stored_.reset();
    }

    /// The stored history, newest first; all of it or, on the first invalid row, an error.
    [[nodiscard]] Result<std::vector<HistoryRecord>> load();

    /// Makes the database hold exactly `records`, in that order, in one transaction: stale rows go,
    /// records with a pending item are written, and the order is persisted through `seq` (only when it
    /// changed, and then only in the rows whose `seq` changes; the set of `seq` values stays the same).
    /// Before the transaction commits, every file written and the name of every payload folder that a
    /// written record refers to are flushed to disk, so that after a power cut no committed row
    /// outlives its files. On failure the database is as before; payload files written meanwhile are
    /// left for garbage collection.
    ///
    /// What the database holds (ids and `seq` values) is remembered from one commit to the next, so a
    /// commit reads no row back; the memory is dropped by any failure and re-read when another
    /// connection changed the file meanwhile.
    [[nodiscard]] Result<void> commit(const std::vector<HistoryRecord>& records);

    /// The full item of `record` for restoring it, after checking cached files, payload lengths and
    /// digests, the item order, and that the files it refers to still exist.
    [[nodiscard]] Result<ClipboardItem> resolve(const HistoryRecord& record);

    /// The first image representation of the first pasteboard item of an image record; nothing for
    /// other records, or when the database is closed. Preview bytes are not verified.
    [[nodiscard]] Result<std::optional<HistoryPreviewSource>> previewSource(const HistoryRecord& record);

    /// A search for one query through the whole history, newest record first. The plain-text rows of
    /// every stored record are read in one statement when the search begins, so that the search then
    /// reads one payload after the other without a query per record; a database that cannot be read
    /// makes every stored record answer with its error. Made by `beginTextSearch`; refers to the
    /// repository and must end before it commits, closes or goes away (in practice: within one
    /// worker-queue task).
    class TextSearch {
    public:
        /// Whether the record's plain text contains the query, as `textMatches` answers it. Reads only
        /// payload files, never the database: may run on several threads at once for different records.
        [[nodiscard]] Result<bool> matches(const HistoryRecord& record, const CancellationFlag& cancellation) const;

    private:
        friend class HistoryRepository;
        using RowsByEntry = std::unordered_map<std::string, std::vector<HistoryDatabase::Row>>;
        TextSearch(HistoryRepository& repository, std::string_view query, Result<RowsByEntry> rows)
            : repository_(&repository), query_(query), rows_(std::move(rows)) {}

        const HistoryRepository* repository_;
        LocalizedTextQuery query_;
        Result<RowsByEntry> rows_;
    };

    /// Begins a text search for `query` (see `TextSearch`).
    [[nodiscard]] TextSearch beginTextSearch(std::string_view query);

    /// Whether the record's plain text (UTF-8 or UTF-16 representations) contains `query`, ignoring
    /// case and accents. False once `cancellation` is raised. A search over many records prepares its
    /// query once and passes it to every call.
    [[nodiscard]] Result<bool> textMatches(const HistoryRecord& record, const LocalizedTextQuery& query,
                                           const CancellationFlag& cancellation);
    [[nodiscard]] Result<bool> textMatches(const HistoryRecord& record, std::string_view query,
                                           const CancellationFlag& cancellation) {
        return textMatches(record, LocalizedTextQuery(query), cancellation);
    }

private:
    /// One row of `entries` as the repository knows it.
    struct StoredRow {
        std::int64_t seq = 0;
        /// The number of the last commit whose list holds the row.
        std::uint64_t claimedBy = 0;
    };
    /// Identifiers compared as one block of 16 bytes, which the compiler does inline; a commit looks
    /// up every record of the history.
    struct SameUuid {
        bool operator()(const Uuid& left, const Uuid& right) const noexcept {
            return std::memcmp(left.bytes.data(), right.bytes.data(), sizeof left.bytes) == 0;
        }
    };
    /// The rows of `entries` by id, as of the database's `data_version`, which moves whenever another
    /// connection commits a change.
    struct StoredEntries {
        std::unordered_map<Uuid, StoredRow, std::hash<Uuid>, SameUuid> rows;
        std::int64_t dataVersion = 0;
        std::uint64_t commits = 0;
    };

    [[nodiscard]] Result<HistoryRecord> recordOf(const HistoryDatabase::Row& row);
    /// Inside a commit: the stored rows, read back only when unknown or changed by another connection.
    [[nodiscard]] Result<StoredEntries*> storedEntries();
    /// Writes one new record and returns its `seq`.
    [[nodiscard]] Result<std::int64_t> writeRecord(const HistoryRecord& record);
    /// Gives the rows of the records, in list order, descending keys.
    [[nodiscard]] Result<void> persistOrder(const std::vector<StoredRow*>& rowOf);
    [[nodiscard]] Result<void> commitSteps(const std::vector<HistoryRecord>& records);
    [[nodiscard]] Result<void> verifyCachedFiles(const HistoryRecord& record);
    [[nodiscard]] Result<Bytes> representationData(const HistoryDatabase::Row& row, const std::string& folder) const;
    /// Whether one of a stored record's plain-text rows (item_index, type, bytes, inline, external,
    /// digest) holds text containing `query`; reads them in order and stops at the first match.
    [[nodiscard]] Result<bool> storedTextMatches(const std::vector<HistoryDatabase::Row>& rows,
                                                 const std::string& folder, const LocalizedTextQuery& query,
                                                 const CancellationFlag& cancellation) const;

    HistoryStoragePaths paths_;
    BeforeCommit beforeCommit_;
    CachedFileDigest cachedFileDigest_;
    std::unique_ptr<HistoryDatabase> database_;
    /// What the last successful commit left in the database; absent when unknown.
    std::optional<StoredEntries> stored_;
};

}  // namespace corvale
