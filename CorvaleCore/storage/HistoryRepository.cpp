/*
 * Keeps the clipboard history in an SQLite database and puts data too large for a row into files
 * in a folder per record. A commit makes the stored rows match a given list: inside one
 * transaction it deletes rows the list lacks, writes the pending records and rearranges the keys
 * so that their order is the history's order. Between commits it remembers each row's key and
 * reads the rows again only when another connection changed the database. Reading goes the other
 * way, checking size and digest before a representation is used to rebuild an item or search its
 * text. The database must be opened first, though pending records can be resolved, previewed and
 * searched from memory.
 */
#include "CorvaleCore/storage/HistoryRepository.h"

#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Sha256.h"
#include "CorvaleCore/runtime/Utf8.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/storage/CachedFileIntegrity.h"
#include "CorvaleCore/storage/HistoryStorageDefaults.h"
#include "CorvaleCore/storage/HistoryStorageError.h"
#include "CorvaleCore/storage/LocalizedTextContainment.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <algorithm>
#include <functional>

namespace corvale {

namespace {

constexpr std::string_view tableName = "HistoryRepositoryIntl";
constexpr LocalizedText unavailableText{tableName, "unavailable", "The history is not available.",
                                        "HistoryRepository: unavailable."};
constexpr LocalizedText invalidDatabaseMetadataText{tableName, "invalidDatabaseMetadata",
                                                    "The history database holds an invalid entry.",
                                                    "HistoryRepository: invalidDatabaseMetadata."};
constexpr LocalizedText invalidMetadataText{tableName, "invalidMetadata", "A history item's stored data is invalid.",
                                            "HistoryRepository: invalidMetadata."};
constexpr LocalizedText missingPayloadText{tableName, "missingPayload", "A history item has lost part of its data.",
                                           "HistoryRepository: missingPayload."};
constexpr LocalizedText missingOrDamagedPayloadText{tableName, "missingOrDamagedPayload",
                                                    "A history item's data file is missing or damaged.",
                                                    "HistoryRepository: missingOrDamagedPayload."};
constexpr LocalizedText damagedPayloadText{tableName, "damagedPayload", "A history item's data is damaged.",
                                           "HistoryRepository: damagedPayload."};
constexpr LocalizedText missingIntegrityText{tableName, "missingIntegrity",
                                             "The files kept with this history item cannot be verified.",
                                             "HistoryRepository: missingIntegrity."};
constexpr LocalizedText cachedFileChangedText{tableName, "cachedFileChanged",
                                              "A file kept with this history item has changed since it was copied.",
                                              "HistoryRepository: cachedFileChanged."};
constexpr LocalizedText invalidOrderingText{tableName, "invalidOrdering", "A history item's parts are out of order.",
                                            "HistoryRepository: invalidOrdering."};
constexpr LocalizedText noUsableDataText{tableName, "noUsableData", "This history item holds no usable data.",
                                         "HistoryRepository: noUsableData."};
constexpr LocalizedText missingReferenceText{tableName, "missingReference",
                                             "A file this item refers to no longer exists.",
                                             "HistoryRepository: missingReference."};
constexpr LocalizedText missingReferenceHelpText{
    tableName, "missingReferenceHelp",
    "A file this history item refers to no longer exists. Copy the file again to keep it in the history.",
    "HistoryRepository: missingReferenceHelp."};
const LocalizedTextTable table{&unavailableText,      &invalidDatabaseMetadataText, &invalidMetadataText,
                               &missingPayloadText,   &missingOrDamagedPayloadText, &damagedPayloadText,
                               &missingIntegrityText, &cachedFileChangedText,       &invalidOrderingText,
                               &noUsableDataText,     &missingReferenceText,        &missingReferenceHelpText};

using Value = HistoryDatabase::Value;
using Row = HistoryDatabase::Row;

tl::unexpected<Error> failure(const LocalizedText& text) { return fail(HistoryStorageError::failure(localized(text))); }

// A size equal to the limit still counts as inline. Details and representations share this test,
// so both switch to files at the same size.
bool isInline(std::size_t size) { return size <= static_cast<std::size_t>(HistoryStorageDefaults::inlineByteLimit); }

// Item 0, type 2 gives "0-2.bin". The name is also stored in the row, and readers take it from
// there, so changing this scheme does not affect records already written.
std::string representationFileName(std::size_t item, std::size_t type) {
    return std::to_string(item) + "-" + std::to_string(type) + ".bin";
}

/// The text of a plain-text representation, when its type is searched and its bytes decode.
std::optional<std::string> searchableText(std::string_view type, ByteView data) {
    if (type == ClipboardItem::utf8TextType) return decodeUtf8(data);
    if (type == ClipboardItem::utf16ExternalTextType) return decodeUtf16External(data);
    return std::nullopt;
}

// Works on the text of the path alone: "a/b/../c" becomes "a/c", symbolic links are not followed,
// and the file need not exist.
std::string standardized(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

Result<std::string> verifiedDigest(const std::filesystem::path& file, std::int64_t byteLimit) {
    return CachedFileIntegrity(byteLimit).digest(file);
}

}  // namespace

// An empty digest function is replaced by the default here, so it can be called without a test. An
// empty beforeCommit stays empty and is tested before its call.
HistoryRepository::HistoryRepository(HistoryStoragePaths paths, BeforeCommit beforeCommit,
                                     CachedFileDigest cachedFileDigest)
    : paths_(std::move(paths)),
      beforeCommit_(std::move(beforeCommit)),
      cachedFileDigest_(cachedFileDigest ? std::move(cachedFileDigest) : verifiedDigest) {}

// The folders come first because the database file lies inside the storage folder. The remembered
// rows are dropped because the data version they were noted under only has meaning on the
// connection that reported it.
Result<void> HistoryRepository::open() {
    if (auto created = createDirectories(paths_.storage(), 0700); !created) return created;
    if (auto created = createDirectories(paths_.payloadRoot(), 0700); !created) return created;
    auto database = HistoryDatabase::open(paths_.database());
    if (!database) return fail(database.error());
    database_ = std::move(*database);
    stored_.reset();
    return {};
}

// One invalid row fails the whole load, so a caller never takes a partial history for the full
// one. The descending key order gives newest first, as persistOrder() hands the newest record the
// largest key.
Result<std::vector<HistoryRecord>> HistoryRepository::load() {
    if (!database_) return failure(unavailableText);
    auto rows = database_->rows(
        "SELECT id,created,sensitive,kind,preview,fingerprint,folder,bytes,details FROM entries ORDER BY seq DESC");
    if (!rows) return fail(rows.error());
    std::vector<HistoryRecord> records;
    records.reserve(rows->size());
    for (const Row& row : *rows) {
        auto record = recordOf(row);
        if (!record) return fail(record.error());
        records.push_back(std::move(*record));
    }
    return records;
}

// The indexes follow the column order of the SELECT in load(); the two must change together.
Result<HistoryRecord> HistoryRepository::recordOf(const Row& row) {
    if (row.size() != 9) return failure(invalidDatabaseMetadataText);
    const std::string* id = row[0].asText();
    const std::optional<Uuid> uuid = id ? Uuid::parse(*id) : std::nullopt;
    // The date is accepted as a real or as an integer, which is converted; a value of another type
    // leaves it empty and the row is refused.
    std::optional<double> created;
    if (const double* real = row[1].asReal()) created = *real;
    if (const std::int64_t* integer = row[1].asInteger()) created = static_cast<double>(*integer);
    const std::int64_t* sensitive = row[2].asInteger();
    const std::string* kindText = row[3].asText();
    const std::optional<ClipboardItem::Kind> kind =
        kindText ? ClipboardItem::kindFromRawValue(*kindText) : std::nullopt;
    const std::string* preview = row[4].asText();
    const std::string* fingerprint = row[5].asText();
    const std::string* folder = row[6].asText();
    const std::int64_t* bytes = row[7].asInteger();
    // The folder has to be a UUID before it becomes part of a path, which keeps a damaged row from
    // pointing elsewhere. A byte count of 0 passes, a negative one does not.
    if (!uuid || !created || !sensitive || !kind || !preview || !fingerprint || !folder || !Uuid::parse(*folder) ||
        !bytes || *bytes < 0) {
        return failure(invalidDatabaseMetadataText);
    }

    Bytes document;
    // writeRecord() stores null here when the details were too large for the row, so a value that
    // is not a blob means they are in the folder's "metadata" file.
    if (const Bytes* blob = row[8].asBlob()) {
        document = *blob;
    } else {
        auto path = paths_.payload(*folder, "metadata");
        if (!path) return fail(path.error());
        auto contents = readFileContents(*path);
        if (!contents) return fail(contents.error());
        document = std::move(*contents);
    }
    auto details = HistoryRecord::Details::decode(document);
    if (!details) return fail(details.error());

    HistoryRecord record;
    record.entry = HistoryEntry{
        *uuid,           Date{*created}, *kind, *preview, std::move(details->files), std::move(details->types),
        *sensitive != 0, *bytes};
    record.fingerprint = *fingerprint;
    record.folder = *folder;
    record.byteCount = *bytes;
    // The undecoded bytes stay with the record because verifyCachedFiles() decodes them again to
    // reach the recorded digests.
    record.details = std::move(document);
    return record;
}

Result<void> HistoryRepository::commit(const std::vector<HistoryRecord>& records) {
    if (!database_) return failure(unavailableText);
    // IMMEDIATE takes the write lock at the start, so no other connection can change the rows
    // between reading them in storedEntries() and the COMMIT at the end of commitSteps().
    if (auto begun = database_->rows("BEGIN IMMEDIATE"); !begun) return fail(begun.error());
    auto committed = commitSteps(records);
    if (!committed) {
        // The rollback restores the rows but not what this commit already noted about them.
        stored_.reset();
        (void)database_->rows("ROLLBACK");
    }
    return committed;
}

// SQLite's data_version changes when another connection commits, but not through commits on this
// one. The remembered rows therefore survive this repository's own commits: noted at version 5 and
// read as 5 they are reused, read as 6 they are fetched again. Runs inside the transaction begun
// by commit(), since it may also delete rows.
Result<HistoryRepository::StoredEntries*> HistoryRepository::storedEntries() {
    auto versionRows = database_->rows("PRAGMA data_version");
    if (!versionRows) return fail(versionRows.error());
    const std::int64_t* version =
        versionRows->empty() || versionRows->front().empty() ? nullptr : versionRows->front().front().asInteger();
    if (version == nullptr) return failure(invalidDatabaseMetadataText);
    if (stored_ && stored_->dataVersion == *version) return &*stored_;

    // Unknown, or changed through another connection: read the rows back.
    stored_.reset();
    auto rows = database_->rows("SELECT id,seq FROM entries");
    if (!rows) return fail(rows.error());
    StoredEntries entries;
    entries.dataVersion = *version;
    entries.rows.reserve(rows->size());
    for (const Row& row : *rows) {
        const std::string* id = row[0].asText();
        const std::int64_t* seq = row[1].asInteger();
        if (id == nullptr || seq == nullptr) return failure(invalidDatabaseMetadataText);
        const std::optional<Uuid> uuid = Uuid::parse(*id);
        // The id must read back to exactly the same text. commitSteps() deletes by the UUID's own
        // spelling, so a row spelled otherwise could never be matched by that statement.
        if (uuid && uuid->string() == *id) {
            // The 0 stands for a row that no commit has claimed yet.
            entries.rows.emplace(*uuid, StoredRow{*seq, 0});
        } else if (auto deleted = database_->rows("DELETE FROM entries WHERE id=?", {Value::text(*id)}); !deleted) {
            // No record has an id in any other form, so such a row is stale whatever the list holds.
            return fail(deleted.error());
        }
    }
    stored_ = std::move(entries);
    return &*stored_;
}

// Needs the transaction that commit() opened. Any error may simply be returned from here, because
// commit() then rolls back and forgets the remembered rows, which may be half updated by that
// time.
Result<void> HistoryRepository::commitSteps(const std::vector<HistoryRecord>& records) {
    auto stored = storedEntries();
    if (!stored) return fail(stored.error());
    StoredEntries& known = **stored;

    // The stored row of each record, found once; the rows no record claims are stale.
    const std::uint64_t commit = ++known.commits;
    // One slot per record, in list order, null until its row is known. The pointers lead into
    // known.rows and are used after other rows were erased and inserted, so that map must keep its
    // elements in place, as the standard node-based maps do.
    std::vector<StoredRow*> rowOf(records.size(), nullptr);
    for (std::size_t index = 0; index < records.size(); ++index) {
        const auto found = known.rows.find(records[index].entry.id);
        if (found == known.rows.end()) continue;
        // Marks left by earlier commits carry other numbers and need no clearing. In commit 7, a
        // row still marked 6 belongs to a record that the list no longer holds.
        found->second.claimedBy = commit;
        rowOf[index] = &found->second;
    }
    for (auto row = known.rows.begin(); row != known.rows.end();) {
        if (row->second.claimedBy == commit) {
            ++row;
            continue;
        }
        if (auto deleted = database_->rows("DELETE FROM entries WHERE id=?", {Value::text(row->first.string())});
            !deleted) {
            return fail(deleted.error());
        }
        // The row leaves the map only after the database has deleted it, and erase() supplies the
        // next position, since the old iterator is no longer valid.
        row = known.rows.erase(row);
    }

    // Oldest first, so that new rows get ascending keys in history order.
    bool refersToFolders = false;
    // The test compares before it decrements, so the unsigned index runs from size - 1 down to 0
    // and an empty list skips the loop.
    for (std::size_t index = records.size(); index-- > 0;) {
        const HistoryRecord& record = records[index];
        // A record without pending data is already stored; it only takes part in the claiming
        // above and the ordering below.
        if (!record.pending) continue;
        auto seq = writeRecord(record);
        if (!seq) return fail(seq.error());
        // Creates the entry for a new record or reuses that of a replaced one. Either way the key
        // returned by the insert takes over, because replacing a row can change its key.
        StoredRow& row = known.rows[record.entry.id];
        row = StoredRow{*seq, commit};
        rowOf[index] = &row;
        // A record whose data all fits into rows may have no folder, so the disk is asked. Once
        // one folder was found, the check is skipped for the rest.
        refersToFolders = refersToFolders || pathExists(paths_.payloadRoot() / record.folder);
    }
    // A payload folder made before this commit (by the stager, say) may not have its name on disk yet;
    // the rows about to be committed refer to it.
    if (refersToFolders) {
        if (auto synced = syncFolder(paths_.payloadRoot()); !synced) return synced;
    }
    // The rows are now those of the records, unless the list names one twice or one that is not stored.
    if (known.rows.size() != records.size() || std::ranges::find(rowOf, nullptr) != rowOf.end()) {
        return failure(invalidDatabaseMetadataText);
    }
    if (auto ordered = persistOrder(rowOf); !ordered) return ordered;
    // Runs after all rows and files are written and before they become final, so an error from the
    // hook still undoes every row change of this commit.
    if (beforeCommit_) {
        if (auto hooked = beforeCommit_(); !hooked) return hooked;
    }
    if (auto done = database_->rows("COMMIT"); !done) return fail(done.error());
    return {};
}

// Requires pending data, which commitSteps() has checked. Each file is written before the row that
// depends on it, so a failed write returns before such a row is inserted.
Result<std::int64_t> HistoryRepository::writeRecord(const HistoryRecord& record) {
    const ClipboardItem& item = *record.pending;
    // Every file goes through the payload path rule, which also checks that the folder is a UUID.
    auto metadataPath = paths_.payload(record.folder, "metadata");
    if (!metadataPath) return fail(metadataPath.error());
    const std::filesystem::path folder = metadataPath->parent_path();

    // The folder is made only when the details or at least one representation exceed the inline
    // limit; small records leave no empty folder behind.
    bool needsFolder = !isInline(record.details.size());
    for (const auto& content : item.pasteboardItems()) {
        for (const auto& representation : content.representations) {
            needsFolder = needsFolder || !isInline(representation.data.size());
        }
    }
    if (needsFolder) {
        if (auto created = createDirectories(folder, 0700); !created) return fail(created.error());
    }

    Value details = Value::blob(record.details);
    if (!isInline(record.details.size())) {
        if (auto written = requireDurable(writeFileAtomically(*metadataPath, record.details, 0600)); !written) {
            return fail(written.error());
        }
        // The null tells recordOf() to look for the "metadata" file instead.
        details = Value::null();
    }
    const std::string id = record.entry.id.string();
    // The key is not among the inserted columns, so the database assigns it and RETURNING reports
    // it. The details value is moved into the statement and must not be used afterwards.
    auto inserted = database_->rows(
        "INSERT OR REPLACE INTO entries(id,created,sensitive,kind,preview,fingerprint,folder,bytes,details) "
        "VALUES(?,?,?,?,?,?,?,?,?) RETURNING seq",
        {Value::text(id), Value::real(record.entry.date.secondsSinceReferenceDate),
         Value::integer(record.entry.isSensitive ? 1 : 0),
         Value::text(std::string(ClipboardItem::rawValue(record.entry.kind))), Value::text(record.entry.preview),
         Value::text(record.fingerprint), Value::text(record.folder), Value::integer(record.byteCount),
         std::move(details)});
    if (!inserted) return fail(inserted.error());
    const std::int64_t* seq =
        inserted->empty() || inserted->front().empty() ? nullptr : inserted->front().front().asInteger();
    if (seq == nullptr) return failure(invalidDatabaseMetadataText);

    const auto& contents = item.pasteboardItems();
    for (std::size_t itemIndex = 0; itemIndex < contents.size(); ++itemIndex) {
        const auto& representations = contents[itemIndex].representations;
        for (std::size_t typeIndex = 0; typeIndex < representations.size(); ++typeIndex) {
            const auto& representation = representations[typeIndex];
            // Exactly one of the two values ends up non-null: the bytes themselves, or the name of
            // the file that holds them. representationData() chooses its source by the same rule.
            Value inlineData = Value::blob(representation.data);
            Value external = Value::null();
            if (!isInline(representation.data.size())) {
                const std::string name = representationFileName(itemIndex, typeIndex);
                if (auto written = requireDurable(writeFileAtomically(folder / name, representation.data, 0600));
                    !written) {
                    return fail(written.error());
                }
                inlineData = Value::null();
                external = Value::text(name);
            }
            // The statement names no columns, so these eight values must keep the table's column
            // order. Size and digest describe the data wherever it is kept, which lets a reader
            // check rows and files alike.
            auto row = database_->rows(
                "INSERT INTO representations VALUES(?,?,?,?,?,?,?,?)",
                {Value::text(id), Value::integer(static_cast<std::int64_t>(itemIndex)),
                 Value::integer(static_cast<std::int64_t>(typeIndex)), Value::text(representation.type),
                 Value::integer(static_cast<std::int64_t>(representation.data.size())), std::move(inlineData),
                 std::move(external), Value::text(Sha256::hexDigest(representation.data))});
            if (!row) return fail(row.error());
        }
    }
    return *seq;
}

// Takes the rows newest first, none of them null. Keys {5, 7, 3} are to become {7, 5, 3}: the row
// with 3 stays, while 5 and 7 first turn into -5 and -7 and then into 7 and 5. Without the detour
// through negative keys, giving the first row 7 would collide with the row that still has it.
Result<void> HistoryRepository::persistOrder(const std::vector<StoredRow*>& rowOf) {
    const auto newerFirst = [](const StoredRow* newer, const StoredRow* older) { return newer->seq > older->seq; };
    // Searches for a neighbouring pair that is not strictly descending. Finding none, which
    // includes an empty list or a single row, means that no statement has to run.
    if (std::ranges::adjacent_find(rowOf, std::not_fn(newerFirst)) == rowOf.end()) return {};

    // The same set of keys is handed out again in descending order, so the newest record gets the
    // largest. Only the rows whose key changes are touched: first moved out of every key's way (all
    // keys are positive), then given their new keys.
    std::vector<std::int64_t> keys;
    keys.reserve(rowOf.size());
    for (const StoredRow* row : rowOf)
        keys.push_back(row->seq);
    std::ranges::sort(keys, std::greater<>());
    std::vector<std::size_t> moved;
    for (std::size_t index = 0; index < rowOf.size(); ++index) {
        if (rowOf[index]->seq != keys[index]) moved.push_back(index);
    }
    // SQLite limits the number of parameters in a statement, so the keys go in batches: 1200 moved
    // rows take three statements with 500, 500 and 200 keys.
    constexpr std::size_t keysPerStatement = 500;
    for (std::size_t first = 0; first < moved.size(); first += keysPerStatement) {
        const std::size_t count = std::min(keysPerStatement, moved.size() - first);
        // The first placeholder is already in the text, so the loop below starts at 1. A batch is
        // never empty, as the outer loop runs only while moved rows remain.
        std::string sql = "UPDATE entries SET seq=-seq WHERE seq IN (?";
        for (std::size_t index = 1; index < count; ++index)
            sql += ",?";
        sql += ")";
        std::vector<Value> values;
        values.reserve(count);
        // The noted keys are still the old positive ones here; they are replaced only in the
        // second pass, which needs them to find the negated rows.
        for (std::size_t index = first; index < first + count; ++index)
            values.push_back(Value::integer(rowOf[moved[index]]->seq));
        if (auto negated = database_->rows(sql, values); !negated) return fail(negated.error());
    }
    for (const std::size_t index : moved) {
        auto updated = database_->rows("UPDATE entries SET seq=? WHERE seq=?",
                                       {Value::integer(keys[index]), Value::integer(-rowOf[index]->seq)});
        if (!updated) return fail(updated.error());
        // Noted only after the update succeeded, so that the next commit starts from the keys the
        // database really has.
        rowOf[index]->seq = keys[index];
    }
    return {};
}

// The callers' SELECT statements must deliver the columns in this order. Inline and external data
// go through the same size and digest checks, so whatever is returned matches what was recorded
// when it was stored.
Result<Bytes> HistoryRepository::representationData(const Row& row, const std::string& folder) const {
    // Columns: item_index, type, bytes, inline, external, digest.
    const std::int64_t* byteCount = row[2].asInteger();
    if (byteCount == nullptr) return failure(invalidMetadataText);
    Bytes data;
    if (const Bytes* blob = row[3].asBlob()) {
        data = *blob;
    } else {
        const std::string* external = row[4].asText();
        if (external == nullptr) return failure(missingPayloadText);
        auto path = paths_.payload(folder, *external);
        if (!path) return fail(path.error());
        // The expected size goes along with the path. An empty result is reported as a missing or
        // damaged file, while a read error is passed on as it is.
        auto contents = readFileOfSize(*path, *byteCount);
        if (!contents) return fail(contents.error());
        if (!*contents) return failure(missingOrDamagedPayloadText);
        data = std::move(**contents);
    }
    if (static_cast<std::int64_t>(data.size()) != *byteCount) return failure(damagedPayloadText);
    const std::string* digest = row[5].asText();
    if (digest == nullptr || *digest != Sha256::hexDigest(data)) return failure(damagedPayloadText);
    return data;
}

Result<void> HistoryRepository::verifyCachedFiles(const HistoryRecord& record) {
    auto details = HistoryRecord::Details::decode(record.details);
    if (!details) return fail(details.error());
    // The closing slash keeps a folder "abc" from matching a path in "abcd". Both sides are
    // normalised, so a path that leaves the folder through ".." does not count as lying inside it.
    const std::string root = standardized((paths_.payloadRoot() / record.folder).string()) + "/";
    bool anyCached = false;
    for (const FileUrl& file : details->files)
        anyCached = anyCached || standardized(file.path()).starts_with(root);
    // Without recorded digests, the record passes only if none of its files lies in its own
    // payload folder, because a kept copy could not be verified.
    if (!details->cachedDigests) {
        if (anyCached) return failure(missingIntegrityText);
        return {};
    }
    // Once digests are recorded, every file in the list needs one, wherever it lies. A file
    // without an entry is reported as changed.
    for (const FileUrl& file : details->files) {
        const auto recorded = details->cachedDigests->find(file.absoluteString());
        if (recorded == details->cachedDigests->end()) return failure(cachedFileChangedText);
        // The record's byte count serves as the limit for the digest function, whether that is the
        // default or one passed to the constructor.
        auto digest = cachedFileDigest_(file.path(), record.byteCount);
        if (!digest) return fail(digest.error());
        if (*digest != recorded->second) return failure(cachedFileChangedText);
    }
    return {};
}

// Cached files are checked first, for pending and stored records alike, so a changed copy is
// refused before any item is returned. A pending record then needs no database; a stored one is
// rebuilt from its rows.
Result<ClipboardItem> HistoryRepository::resolve(const HistoryRecord& record) {
    if (auto verified = verifyCachedFiles(record); !verified) return fail(verified.error());
    if (record.pending) {
        for (const FileUrl& file : record.pending->fileURLs()) {
            if (!pathExists(file.path())) return failure(missingReferenceText);
        }
        return *record.pending;
    }
    if (!database_) return failure(unavailableText);
    const std::string id = record.entry.id.string();
    auto rows = database_->rows(
        "SELECT item_index,type,bytes,inline,external,digest FROM representations WHERE entry_id=? "
        "ORDER BY item_index,type_index",
        {Value::text(id)});
    if (!rows) return fail(rows.error());

    std::vector<ClipboardItem::Content> contents;
    ClipboardItem::Content current;
    std::int64_t currentIndex = 0;
    for (const Row& row : *rows) {
        const std::int64_t* itemIndex = row[0].asInteger();
        const std::string* type = row[1].asText();
        if (itemIndex == nullptr || type == nullptr) return failure(invalidMetadataText);
        // Rows arrive sorted by item, so a new index closes the current item and must be exactly
        // one higher. Indexes 0, 0, 1 give two items; 0, 2 is refused for its gap. A sequence
        // starting at 1 is refused too, since item 0 would have no representations.
        if (*itemIndex != currentIndex) {
            if (*itemIndex != currentIndex + 1 || current.representations.empty()) return failure(invalidOrderingText);
            contents.push_back(std::move(current));
            current = {};
            currentIndex = *itemIndex;
        }
        auto data = representationData(row, record.folder);
        if (!data) return fail(data.error());
        current.representations.push_back({*type, std::move(*data)});
    }
    // Checked before the last item is added; otherwise a record without rows would yield an item
    // with one empty content. The loop closes an item only when the next begins, so the last one
    // is added here.
    if (rows->empty()) return failure(noUsableDataText);
    contents.push_back(std::move(current));

    ClipboardItem item(record.entry.id, record.entry.date, std::move(contents), record.entry.isSensitive);
    for (const FileUrl& file : item.fileURLs()) {
        if (!pathExists(file.path())) return failure(missingReferenceHelpText);
    }
    return item;
}

// An empty result means there is nothing to preview and is not an error; that includes a closed
// database, which resolve() reports as a failure. Only the first item is examined, and its first
// representation of an image type wins.
Result<std::optional<HistoryPreviewSource>> HistoryRepository::previewSource(const HistoryRecord& record) {
    if (record.entry.kind != ClipboardItem::Kind::image) return std::nullopt;
    if (record.pending) {
        const auto& contents = record.pending->pasteboardItems();
        if (contents.empty()) return std::nullopt;
        for (const auto& representation : contents.front().representations) {
            if (ClipboardItem::isImagePasteboardType(representation.type)) {
                return HistoryPreviewSource{representation.data};
            }
        }
        return std::nullopt;
    }
    if (!database_) return std::nullopt;
    auto rows = database_->rows(
        "SELECT type,inline,external FROM representations WHERE entry_id=? AND item_index=0 ORDER BY type_index",
        {Value::text(record.entry.id.string())});
    if (!rows) return fail(rows.error());
    for (const Row& row : *rows) {
        const std::string* type = row[0].asText();
        if (type == nullptr || !ClipboardItem::isImagePasteboardType(*type)) continue;
        // Inline data is handed over as bytes and external data as a path, so a large image file
        // is not read here.
        if (const Bytes* blob = row[1].asBlob()) return HistoryPreviewSource{*blob};
        if (const std::string* external = row[2].asText()) {
            auto path = paths_.payload(record.folder, *external);
            if (!path) return fail(path.error());
            return HistoryPreviewSource{*path};
        }
    }
    return std::nullopt;
}

namespace {

// Cancellation is tested before each representation is decoded. A cancelled search returns false
// just like one without a match, so the caller has to look at the flag to tell them apart.
bool pendingTextMatches(const ClipboardItem& item, const LocalizedTextQuery& query,
                        const CancellationFlag& cancellation) {
    for (const auto& content : item.pasteboardItems()) {
        for (const auto& representation : content.representations) {
            if (cancellation.isCancelled()) return false;
            const auto text = searchableText(representation.type, representation.data);
            if (text && query.isFoundIn(*text)) return true;
        }
    }
    return false;
}

}  // namespace

Result<bool> HistoryRepository::storedTextMatches(const std::vector<Row>& rows, const std::string& folder,
                                                  const LocalizedTextQuery& query,
                                                  const CancellationFlag& cancellation) const {
    for (const Row& row : rows) {
        if (cancellation.isCancelled()) return false;
        const std::string* type = row[1].asText();
        if (type == nullptr) continue;
        // The data is verified before it is searched, so damage met before a match makes the
        // search fail. A match ends the loop, and later rows are then not read at all.
        auto data = representationData(row, folder);
        if (!data) return fail(data.error());
        const auto text = searchableText(*type, *data);
        if (text && query.isFoundIn(*text)) return true;
    }
    return false;
}

Result<bool> HistoryRepository::textMatches(const HistoryRecord& record, const LocalizedTextQuery& query,
                                            const CancellationFlag& cancellation) {
    if (record.pending) return pendingTextMatches(*record.pending, query, cancellation);
    if (!database_) return failure(unavailableText);
    // The two types are those that searchableText() can decode. A type added there must be added
    // to this statement and to the one in beginTextSearch(), or stored records would not be
    // searched for it.
    auto rows = database_->rows(
        "SELECT item_index,type,bytes,inline,external,digest FROM representations WHERE entry_id=? AND type IN (?,?) "
        "ORDER BY item_index,type_index",
        {Value::text(record.entry.id.string()), Value::text(std::string(ClipboardItem::utf8TextType)),
         Value::text(std::string(ClipboardItem::utf16ExternalTextType))});
    if (!rows) return fail(rows.error());
    return storedTextMatches(*rows, record.folder, query, cancellation);
}

// Reads the text rows of all records with one statement, instead of one per record as
// textMatches() does. A failure is not reported here but kept in the returned search, where
// matches() passes it on.
HistoryRepository::TextSearch HistoryRepository::beginTextSearch(std::string_view query) {
    const auto rowsByEntry = [&]() -> Result<TextSearch::RowsByEntry> {
        if (!database_) return failure(unavailableText);
        // The primary key's order: each record's rows arrive together, in item and type order.
        auto rows = database_->rows(
            "SELECT entry_id,item_index,type,bytes,inline,external,digest FROM representations WHERE type IN (?,?) "
            "ORDER BY entry_id,item_index,type_index",
            {Value::text(std::string(ClipboardItem::utf8TextType)),
             Value::text(std::string(ClipboardItem::utf16ExternalTextType))});
        if (!rows) return fail(rows.error());
        TextSearch::RowsByEntry byEntry;
        for (Row& row : *rows) {
            const std::string* entry = row[0].asText();
            if (entry == nullptr) return failure(invalidMetadataText);
            auto& entryRows = byEntry[*entry];
            // Removing the leading entry id shifts the remaining columns to the places that
            // storedTextMatches() and representationData() expect.
            row.erase(row.begin());
            entryRows.push_back(std::move(row));
        }
        return byEntry;
    };
    return TextSearch(*this, query, rowsByEntry());
}

Result<bool> HistoryRepository::TextSearch::matches(const HistoryRecord& record,
                                                    const CancellationFlag& cancellation) const {
    // Pending records are answered from memory before the stored rows are considered, so they can
    // be searched even when reading those rows failed.
    if (record.pending) return pendingTextMatches(*record.pending, query_, cancellation);
    if (!rows_) return fail(rows_.error());
    const auto found = rows_->find(record.entry.id.string());
    // A record without an entry had no text rows when the search began, for example one that holds
    // only an image; that is no match rather than an error.
    if (found == rows_->end()) return false;
    return repository_->storedTextMatches(found->second, record.folder, query_, cancellation);
}

}  // namespace corvale
