#include "CorvaleCore/storage/HistoryDatabase.h"

#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/storage/HistoryStorageDefaults.h"
#include "CorvaleCore/storage/HistoryStorageError.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace corvale {

namespace {

constexpr LocalizedText unsupportedVersionText{"HistoryDatabaseIntl", "unsupportedVersion",
                                               "The history was written by a newer version of Corvale.",
                                               "HistoryDatabase: unsupportedVersion."};
const LocalizedTextTable table{&unsupportedVersionText};

// Run in this order inside one transaction; a statement's position is the index the schema hook
// receives. The version comes last, so version 1 is written once both tables exist.
constexpr std::string_view schemaStatements[] = {
    "CREATE TABLE entries (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL, created REAL NOT NULL, "
    "sensitive INTEGER NOT NULL, kind TEXT NOT NULL, preview TEXT NOT NULL, fingerprint TEXT NOT NULL, "
    "folder TEXT NOT NULL, bytes INTEGER NOT NULL, details BLOB)",
    "CREATE TABLE representations (entry_id TEXT NOT NULL REFERENCES entries(id) ON DELETE CASCADE, "
    "item_index INTEGER NOT NULL, type_index INTEGER NOT NULL, type TEXT NOT NULL, bytes INTEGER NOT NULL, "
    "inline BLOB, external TEXT, digest TEXT NOT NULL, PRIMARY KEY(entry_id,item_index,type_index))",
    "PRAGMA user_version=1",
};

/// Whether SQLite can take a text or blob of `size` bytes, which it counts in an int.
bool fitsBindLength(std::size_t size) { return size <= static_cast<std::size_t>(std::numeric_limits<int>::max()); }

// Built from the code itself: the length check fails before the bind call is made, so the
// connection holds no matching error for `lastError` to read.
Error tooBigError() { return sqliteError(SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG)); }

/// Resets a kept statement and clears its values on every path out of `rows`, so that it holds no
/// lock and no bound data until its next use.
struct StatementLease {
    sqlite3_stmt* statement = nullptr;
    ~StatementLease() {
        // The result is ignored because a reset repeats the failure of the last step, which `rows`
        // has read by then.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

/// How many prepared statements a connection keeps for reuse.
constexpr std::size_t keptStatementLimit = 16;

HistoryDatabase::Value columnValue(sqlite3_stmt* statement, int column) {
    using Value = HistoryDatabase::Value;
    // The case follows the storage class of this one value, not the declared type of its column.
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // Asked for after the text pointer, because fetching the text may convert the value
            // and change its length in bytes.
            const int length = sqlite3_column_bytes(statement, column);
            return Value::text(text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(length)));
        }
        case SQLITE_INTEGER:
            return Value::integer(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return Value::real(sqlite3_column_double(statement, column));
        case SQLITE_BLOB: {
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
            const int length = sqlite3_column_bytes(statement, column);
            // SQLite returns a null pointer for a blob of zero bytes; it becomes an empty blob
            // here, not a null value.
            return Value::blob(data == nullptr ? Bytes() : Bytes(data, data + length));
        }
        default:
            return Value::null();
    }
}

}  // namespace

Result<std::unique_ptr<HistoryDatabase>> HistoryDatabase::open(const std::filesystem::path& path,
                                                               const SchemaHook& schemaHook) {
    // Create a missing file private to the user before SQLite does; SQLite gives its journal the
    // database file's permissions.
    FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));

    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        // The handle is null when SQLite could not allocate it, and then the message comes from
        // the result code. Otherwise the error is read from the handle, which has to happen before
        // the close below.
        Error error = db != nullptr ? sqliteError(sqlite3_errcode(db), sqlite3_errmsg(db))
                                    : sqliteError(opened, sqlite3_errstr(opened));
        // A failed open can still yield a handle that must be closed; closing a null one does
        // nothing.
        sqlite3_close(db);
        return fail(std::move(error));
    }
    // From here the object owns the handle, so a failure in `configure` closes it on return.
    std::unique_ptr<HistoryDatabase> database(new HistoryDatabase(db));
    if (auto configured = database->configure(schemaHook); !configured) return fail(configured.error());
    return database;
}

HistoryDatabase::~HistoryDatabase() {
    // Finalized first, since `sqlite3_close` refuses to close a connection that still has
    // statements.
    for (const auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

Result<sqlite3_stmt*> HistoryDatabase::statement(std::string_view sql) {
    // Matched on the exact SQL text, so the same query spelled differently is kept apart. A kept
    // statement survives schema changes, because SQLite prepares it again when it is next stepped.
    const auto kept = std::ranges::find(statements_, sql, &KeptStatement::first);
    if (kept != statements_.end()) {
        // Moves the list node without invalidating `kept`, which is still read on the next line.
        statements_.splice(statements_.begin(), statements_, kept);
        return kept->second;
    }
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &prepared, nullptr) != SQLITE_OK) {
        return fail(lastError());
    }
    // Keeps its own copy of the SQL, as the caller's view may not outlive the call.
    statements_.emplace_front(std::string(sql), prepared);
    // A 17th statement pushes out the one unused for longest. The new one sits at the front and
    // cannot be the one finalized, so `prepared` stays valid.
    if (statements_.size() > keptStatementLimit) {
        sqlite3_finalize(statements_.back().second);
        statements_.pop_back();
    }
    return prepared;
}

// Reads the connection's most recent error, so it must be called before another SQLite call
// replaces it.
Error HistoryDatabase::lastError() const { return sqliteError(sqlite3_errcode(db_), sqlite3_errmsg(db_)); }

Result<void> HistoryDatabase::configure(const SchemaHook& schemaHook) {
    // Set first, so that the version read below already waits for a lock held by another
    // connection.
    sqlite3_busy_timeout(db_, HistoryStorageDefaults::databaseBusyTimeoutMilliseconds);

    auto versionRows = rows("PRAGMA user_version");
    if (!versionRows) return fail(versionRows.error());
    std::int64_t version = 0;
    if (!versionRows->empty() && !versionRows->front().empty()) {
        if (const auto* number = versionRows->front().front().asInteger()) version = *number;
    }
    // Taken as unsigned, so a negative version counts as a newer one too.
    if (static_cast<std::uint64_t>(version) > static_cast<std::uint64_t>(schemaVersion)) {
        // With schema version 1, the values 0 and 1 pass. 2 is refused, and so is -1, which
        // becomes 18446744073709551615.
        return fail(HistoryStorageError::failure(localized(unsupportedVersionText)));
    }

    // Run outside a transaction, since SQLite ignores `foreign_keys` inside one. That setting
    // lasts as long as the connection and is not stored in the file, so it is made at each open,
    // before the schema is looked at.
    for (const std::string_view pragma : {"PRAGMA foreign_keys=ON", "PRAGMA journal_mode=DELETE",
                                          "PRAGMA synchronous=FULL", "PRAGMA secure_delete=ON"}) {
        if (auto result = rows(pragma); !result) return fail(result.error());
    }
    // The version is 0 or 1 at this point, so what goes on to `createSchema` is a file without a
    // schema.
    if (version == schemaVersion) return {};
    return createSchema(schemaHook);
}

Result<void> HistoryDatabase::createSchema(const SchemaHook& schemaHook) {
    // Takes effect only before the first table exists.
    if (auto result = rows("PRAGMA auto_vacuum=FULL"); !result) return fail(result.error());
    if (auto result = rows("BEGIN IMMEDIATE"); !result) return fail(result.error());
    // Gathers the failures of a statement, the hook and the commit into one result, so that a
    // single rollback covers them.
    auto created = [&]() -> Result<void> {
        for (std::size_t index = 0; index < std::size(schemaStatements); ++index) {
            if (auto result = rows(schemaStatements[index]); !result) return fail(result.error());
            if (schemaHook) {
                if (auto hooked = schemaHook(static_cast<int>(index)); !hooked) return hooked;
            }
        }
        if (auto result = rows("COMMIT"); !result) return fail(result.error());
        return {};
    }();
    // The rollback's own result is dropped, so the caller gets the first error. It may fail simply
    // because SQLite has already ended the transaction.
    if (!created) (void)rows("ROLLBACK");
    return created;
}

Result<std::vector<HistoryDatabase::Row>> HistoryDatabase::rows(std::string_view sql, std::span<const Value> values) {
    auto prepared = statement(sql);
    if (!prepared) return fail(prepared.error());
    // Taken before the first bind, so that the early returns below also reset the statement.
    const StatementLease owner{*prepared};
    for (std::size_t index = 0; index < values.size(); ++index) {
        const int parameter = static_cast<int>(index + 1);
        const Value& value = values[index];
        int bound = SQLITE_OK;
        if (const auto* text = value.asText()) {
            // Bound with its length, so that a NUL character inside is stored rather than ending it.
            if (!fitsBindLength(text->size())) return fail(tooBigError());
            // `data()` of a string is never null, so empty text is stored as text and not as NULL.
            bound = sqlite3_bind_text(owner.statement, parameter, text->data(), static_cast<int>(text->size()),
                                      SQLITE_TRANSIENT);
        } else if (const auto* number = value.asInteger()) {
            bound = sqlite3_bind_int64(owner.statement, parameter, *number);
        } else if (const auto* real = value.asReal()) {
            bound = sqlite3_bind_double(owner.statement, parameter, *real);
        } else if (const auto* blob = value.asBlob()) {
            if (!fitsBindLength(blob->size())) return fail(tooBigError());
            if (blob->empty()) {
                // `data()` of an empty container may be null, which `sqlite3_bind_blob` would
                // store as NULL.
                bound = sqlite3_bind_zeroblob(owner.statement, parameter, 0);
            } else {
                bound = sqlite3_bind_blob(owner.statement, parameter, blob->data(), static_cast<int>(blob->size()),
                                          SQLITE_TRANSIENT);
            }
        } else {
            bound = sqlite3_bind_null(owner.statement, parameter);
        }
        // More values than parameters end here with SQLITE_RANGE. With fewer, the remaining
        // parameters are NULL, because the lease cleared what the previous use had bound.
        if (bound != SQLITE_OK) return fail(lastError());
    }

    std::vector<Row> result;
    for (;;) {
        const int stepped = sqlite3_step(owner.statement);
        if (stepped == SQLITE_ROW) {
            const int columns = sqlite3_column_count(owner.statement);
            Row row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column)
                row.push_back(columnValue(owner.statement, column));
            result.push_back(std::move(row));
        } else if (stepped == SQLITE_DONE) {
            return result;
        } else {
            // The error is built before the lease resets the statement. Rows collected up to the
            // failure are dropped.
            return fail(lastError());
        }
    }
}

}  // namespace corvale
