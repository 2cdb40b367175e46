#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvale {

/// The one connection to the history database file: opens and configures it, creates and versions
/// the schema, and runs single statements with bound values. Transactions are plain "BEGIN IMMEDIATE",
/// "COMMIT" and "ROLLBACK" statements run through `rows`.
///
/// Schema version 1 (`PRAGMA user_version`; 0 means no schema yet):
///   entries(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL, created REAL NOT NULL,
///           sensitive INTEGER NOT NULL, kind TEXT NOT NULL, preview TEXT NOT NULL,
///           fingerprint TEXT NOT NULL, folder TEXT NOT NULL, bytes INTEGER NOT NULL, details BLOB)
///   representations(entry_id TEXT NOT NULL REFERENCES entries(id) ON DELETE CASCADE,
///           item_index INTEGER NOT NULL, type_index INTEGER NOT NULL, type TEXT NOT NULL,
///           bytes INTEGER NOT NULL, inline BLOB, external TEXT, digest TEXT NOT NULL,
///           PRIMARY KEY(entry_id,item_index,type_index))
///
/// The connection is opened without SQLite's own mutex: the object belongs to the history worker
/// queue and must only be used from it.
class HistoryDatabase {
public:
    /// One SQL value. Text is bound whole, with its length (a NUL character inside it is kept); an
    /// empty blob is stored as an empty blob, never as NULL.
    struct Value {
        struct Null {
            bool operator==(const Null&) const = default;
        };
        std::variant<std::string, std::int64_t, double, Bytes, Null> content = Null{};

        [[nodiscard]] static Value text(std::string value) { return Value{std::move(value)}; }
        [[nodiscard]] static Value integer(std::int64_t value) { return Value{value}; }
        [[nodiscard]] static Value real(double value) { return Value{value}; }
        [[nodiscard]] static Value blob(Bytes value) { return Value{std::move(value)}; }
        [[nodiscard]] static Value null() { return Value{}; }

        /// The payload when the value is of that case, else nothing.
        [[nodiscard]] const std::string* asText() const { return std::get_if<std::string>(&content); }
        [[nodiscard]] const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&content); }
        [[nodiscard]] const double* asReal() const { return std::get_if<double>(&content); }
        [[nodiscard]] const Bytes* asBlob() const { return std::get_if<Bytes>(&content); }
        [[nodiscard]] bool isNull() const { return std::holds_alternative<Null>(content); }

        bool operator==(const Value&) const = default;
    };
    using Row = std::vector<Value>;

    /// Called after each schema statement of a new database ran, with the statement's index; a
    /// failure aborts and rolls back the schema creation.
    using SchemaHook = std::function<Result<void>(int statementIndex)>;

    /// Opens or creates the database at `path` (a new file is private to the user), sets the busy
    /// timeout and the connection pragmas, and creates the schema when the file has none. A file of
    /// a newer schema version is refused with the storage error "unsupportedVersion" and not changed.
    [[nodiscard]] static Result<std::unique_ptr<HistoryDatabase>> open(const std::filesystem::path& path,
                                                                       const SchemaHook& schemaHook = {});

    /// Closes the connection.
    ~HistoryDatabase();

    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    /// Prepares `sql` (or reuses the statement prepared for it by one of the last calls), binds `values` to the
    /// parameters 1, 2, … in order, runs it to completion and returns every result row (none for statements without
    /// results). SQLite failures carry the domain "Corvale.SQLite", SQLite's result code and its message.
    [[nodiscard]] Result<std::vector<Row>> rows(std::string_view sql, std::span<const Value> values = {});
    [[nodiscard]] Result<std::vector<Row>> rows(std::string_view sql, std::initializer_list<Value> values) {
        return rows(sql, std::span<const Value>(values.begin(), values.size()));
    }

    /// The schema version this code writes and reads.
    static constexpr std::int64_t schemaVersion = 1;

private:
    explicit HistoryDatabase(sqlite3* db) : db_(db) {}

    [[nodiscard]] Error lastError() const;
    [[nodiscard]] Result<void> configure(const SchemaHook& schemaHook);
    [[nodiscard]] Result<void> createSchema(const SchemaHook& schemaHook);
    /// The prepared statement of `sql`, kept for the next calls; preparing costs more than running the
    /// small statements of the history.
    [[nodiscard]] Result<sqlite3_stmt*> statement(std::string_view sql);

    sqlite3* db_;
    /// Recently used statements with their SQL, most recent first.
    using KeptStatement = std::pair<std::string, sqlite3_stmt*>;
    std::list<KeptStatement> statements_;
};

}  // namespace corvale
