#include "CorvaleCore/storage/HistoryDatabase.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using Value = HistoryDatabase::Value;

// Reports a failed open but cannot end the calling test, so it returns null and callers that use
// the result assert on it first.
std::unique_ptr<HistoryDatabase> openDatabase(const fs::path& path) {
    auto database = HistoryDatabase::open(path);
    EXPECT_TRUE(database) << database.error().description();
    return database ? std::move(*database) : nullptr;
}

// Gives the first column of the first row. A failed query is reported here, and a failed or empty
// one yields null, which then also fails a comparison with any other value.
Value single(HistoryDatabase& database, std::string_view sql, std::initializer_list<Value> values = {}) {
    auto rows = database.rows(sql, values);
    EXPECT_TRUE(rows) << rows.error().description();
    if (!rows || rows->empty() || rows->front().empty()) return Value::null();
    return rows->front().front();
}

/// The version written in the file, read without the code under test.
std::int64_t storedUserVersion(const fs::path& path) {
    // Opened directly and read-only, because `HistoryDatabase::open` would refuse the very
    // versions this has to read.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const std::int64_t version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

TEST(HistoryDatabaseTest, CreatesTheSchemaOnceInAPrivateFile) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder / "history.sqlite";
    std::vector<int> statementsRun;
    const HistoryDatabase::SchemaHook hook = [&](int index) -> Result<void> {
        statementsRun.push_back(index);
        return {};
    };
    {
        // The block ends the first connection, so the file is inspected and reopened after it has
        // been closed.
        auto database = HistoryDatabase::open(path, hook);
        ASSERT_TRUE(database) << database.error().description();
        EXPECT_EQ(single(**database, "PRAGMA user_version"), Value::integer(1));
        EXPECT_EQ(single(**database, "PRAGMA auto_vacuum"), Value::integer(1));
        EXPECT_EQ(single(**database,
                         "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                         "type='table' AND name IN ('entries','representations') ORDER BY name)"),
                  Value::text("entries,representations"));
    }
    // One call for each of the two tables and one for the version, in that order.
    EXPECT_EQ(statementsRun, (std::vector<int>{0, 1, 2}));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    statementsRun.clear();
    auto reopened = HistoryDatabase::open(path, hook);
    ASSERT_TRUE(reopened) << reopened.error().description();
    // The stored version is now 1, so `configure` returns before `createSchema` and the hook is
    // not called.
    EXPECT_TRUE(statementsRun.empty());
    EXPECT_EQ(single(**reopened, "PRAGMA user_version"), Value::integer(1));
}

TEST(HistoryDatabaseTest, EveryConnectionGetsItsPragmas) {
    testing::TemporaryDirectory folder;
    openDatabase(folder / "history.sqlite");
    auto database = openDatabase(folder / "history.sqlite");
    ASSERT_TRUE(database);
    EXPECT_EQ(single(*database, "PRAGMA foreign_keys"), Value::integer(1));
    EXPECT_EQ(single(*database, "PRAGMA journal_mode"), Value::text("delete"));
    // 2 is SQLite's value for FULL.
    EXPECT_EQ(single(*database, "PRAGMA synchronous"), Value::integer(2));
    EXPECT_EQ(single(*database, "PRAGMA secure_delete"), Value::integer(1));
}

TEST(HistoryDatabaseTest, RefusesNewerVersionsWithoutChangingThem) {
    // Covers the version just above the known one, one further away, and a negative one, which
    // counts as newer when compared as unsigned.
    for (const std::int64_t version : {2, 7, -1}) {
        testing::TemporaryDirectory folder;
        const fs::path path = folder / "history.sqlite";
        {
            auto database = openDatabase(path);
            ASSERT_TRUE(database);
            // The version is changed through a connection that was accepted at version 1; the end
            // of the block closes it before the file is opened again.
            ASSERT_TRUE(database->rows("PRAGMA user_version=" + std::to_string(version)));
        }
        auto refused = HistoryDatabase::open(path);
        ASSERT_FALSE(refused) << version;
        EXPECT_EQ(refused.error().domain, "Corvale.Storage");
        EXPECT_EQ(refused.error().code, 1);
        EXPECT_FALSE(refused.error().description().empty());
        EXPECT_EQ(storedUserVersion(path), version);
    }
}

TEST(HistoryDatabaseTest, AFailedSchemaCreationIsRolledBack) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder / "history.sqlite";
    const Error interrupted{"Test", 5, "interrupted"};
    auto failed = HistoryDatabase::open(path, [&](int index) -> Result<void> {
        // Index 1 is reached after both tables were created but before the version was set, so
        // there is real work to undo.
        if (index == 1) return fail(interrupted);
        return {};
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), interrupted);
    // The version alone would be 0 even without a rollback. The second open below proves more: its
    // CREATE TABLE would fail if the first attempt had left `entries` behind.
    EXPECT_EQ(storedUserVersion(path), 0);

    auto database = openDatabase(path);
    ASSERT_TRUE(database);
    EXPECT_EQ(single(*database, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='entries'"),
              Value::integer(1));
}

TEST(HistoryDatabaseTest, ValuesRoundTripByType) {
    testing::TemporaryDirectory folder;
    auto database = openDatabase(folder / "history.sqlite");
    ASSERT_TRUE(database);
    // The column has no declared type, so SQLite applies no conversion and stores each value with
    // the type it was bound as.
    ASSERT_TRUE(database->rows("CREATE TABLE t (x)"));
    struct Case {
        const char* name;
        Value stored;
        Value readBack;
        const char* sqlType;
    };
    for (const Case& c : {
             // The length 5 keeps the NUL and the two characters after it; built from the pointer
             // alone, the string would end at "ab". The integer is -(2^53 + 1), which a double
             // cannot hold exactly, so a detour through floating point would show.
             Case{"text", Value::text("héllo"), Value::text("héllo"), "text"},
             Case{"text holding NUL", Value::text(std::string("ab\0cd", 5)), Value::text(std::string("ab\0cd", 5)),
                  "text"},
             Case{"integer", Value::integer(-9007199254740993), Value::integer(-9007199254740993), "integer"},
             Case{"real", Value::real(0.25), Value::real(0.25), "real"},
             Case{"blob", Value::blob(Bytes{0, 1, 255}), Value::blob(Bytes{0, 1, 255}), "blob"},
             Case{"empty blob", Value::blob({}), Value::blob({}), "blob"},
             Case{"null", Value::null(), Value::null(), "null"},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->rows("DELETE FROM t"));
        ASSERT_TRUE(database->rows("INSERT INTO t VALUES(?)", {c.stored}));
        // `typeof` is SQLite's own view of the stored value, which tells an empty blob from NULL
        // independently of how it is read back.
        auto rows = database->rows("SELECT x, typeof(x) FROM t");
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ((*rows)[0][0], c.readBack);
        EXPECT_EQ((*rows)[0][1], Value::text(c.sqlType));
    }
    // The length of an empty blob is 0, while that of NULL would be NULL.
    EXPECT_EQ(single(*database, "SELECT length(?)", {Value::blob({})}), Value::integer(0));
}

TEST(HistoryDatabaseTest, FailuresCarrySQLiteCodesAndMessages) {
    testing::TemporaryDirectory folder;
    auto database = openDatabase(folder / "history.sqlite");
    ASSERT_TRUE(database);
    // Eight values for the eight columns named in the insert. `seq` is assigned by SQLite and
    // `details` may be NULL, so both are left out.
    const std::initializer_list<Value> entry = {Value::text("A"),    Value::real(0),   Value::integer(0),
                                                Value::text("text"), Value::text(""),  Value::text(""),
                                                Value::text("F"),    Value::integer(0)};
    const std::string insert =
        "INSERT INTO entries(id,created,sensitive,kind,preview,fingerprint,folder,bytes) VALUES(?,?,?,?,?,?,?,?)";
    ASSERT_TRUE(database->rows(insert, entry));

    struct Case {
        std::string sql;
        std::vector<Value> values;
        int code;
        std::string message;
    };
    for (const Case& c : {
             // The first case repeats the insert that just succeeded, so its id is a duplicate.
             // The second names an entry that does not exist and fails because foreign keys are
             // switched on. The last binds two values to a single parameter, so binding the second
             // is out of range.
             Case{insert, entry, SQLITE_CONSTRAINT, "UNIQUE constraint failed: entries.id"},
             Case{"INSERT INTO representations VALUES('missing',0,0,'t',0,NULL,NULL,'d')",
                  {},
                  SQLITE_CONSTRAINT,
                  "FOREIGN KEY constraint failed"},
             Case{"SELEC 1", {}, SQLITE_ERROR, "near \"SELEC\": syntax error"},
             Case{"SELECT ?", {Value::integer(1), Value::integer(2)}, SQLITE_RANGE, "column index out of range"},
         }) {
        SCOPED_TRACE(c.sql);
        auto result = database->rows(c.sql, c.values);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().domain, "Corvale.SQLite");
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(result.error().description(), c.message);
    }
}

TEST(HistoryDatabaseTest, AFileThatIsNoDatabaseIsReported) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder / "history.sqlite";
    std::ofstream(path) << std::string(4096, 'x');
    auto database = HistoryDatabase::open(path);
    ASSERT_FALSE(database);
    EXPECT_EQ(database.error().domain, "Corvale.SQLite");
    EXPECT_EQ(database.error().code, SQLITE_NOTADB);
}

}  // namespace
}  // namespace corvale
