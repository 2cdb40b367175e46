/*
 * Reads the history database through SQL and looks up file locks in the kernel's list. The
 * database functions share firstColumn, which opens a new connection for each call and closes it
 * again, so no read lock outlasts a call. Failures travel back as text, which lets a test poll
 * until the owning process has written what it expects.
 */
#include "tests/support/StoredHistory.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

namespace corvale::testing {

namespace {

/// The first column of every row `sql` gives, as text, with `parameter` bound to its first
/// placeholder when given; or why the database cannot be read.
StoredValue<std::vector<std::string>> firstColumn(const std::filesystem::path& database, const char* sql,
                                                  const std::optional<std::string>& parameter = std::nullopt) {
    // Gives a plain reason while the owner has not created the file yet; a read-only open would
    // not create it.
    if (!std::filesystem::exists(database)) return tl::unexpected("no database at " + database.string() + " yet");
    sqlite3* connection = nullptr;
    if (const int opened = sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
        opened != SQLITE_OK) {
        std::string reason = "cannot open " + database.string() + ": " + sqlite3_errstr(opened);
        // SQLite usually hands out a connection even when opening fails, and it must still be
        // closed; closing null does nothing.
        sqlite3_close(connection);
        return tl::unexpected(std::move(reason));
    }
    // After two seconds of waiting for a lock, the call fails and its message is returned as the
    // error.
    sqlite3_busy_timeout(connection, 2000);
    sqlite3_stmt* statement = nullptr;
    StoredValue<std::vector<std::string>> rows{std::vector<std::string>{}};
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK ||
        (parameter && sqlite3_bind_text(statement, 1, parameter->data(), static_cast<int>(parameter->size()),
                                        SQLITE_TRANSIENT) != SQLITE_OK)) {
        rows = tl::unexpected(std::string(sql) + ": " + sqlite3_errmsg(connection));
    } else {
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            // A NULL column becomes an empty string, so the result keeps one element per row.
            rows->push_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        // The loop ends on anything but a row. Unless that is SQLITE_DONE, the rows gathered so
        // far are replaced by the error, so a partial result is never returned.
        if (step != SQLITE_DONE) rows = tl::unexpected(std::string(sql) + ": " + sqlite3_errmsg(connection));
    }
    // The statement goes first, because sqlite3_close refuses a connection with unfinalized
    // statements. A statement that failed to prepare is null, which finalize accepts.
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return rows;
}

}  // namespace

StoredValue<std::vector<std::string>> storedPreviews(const std::filesystem::path& database) {
    return firstColumn(database, "SELECT preview FROM entries ORDER BY seq DESC");
}

::testing::AssertionResult storesPreview(const std::filesystem::path& database, const std::string& text) {
    const auto matches = firstColumn(database, "SELECT 1 FROM entries WHERE preview = ? LIMIT 1", text);
    if (!matches) return ::testing::AssertionFailure() << matches.error();
    if (matches->empty()) return ::testing::AssertionFailure() << "no stored entry shows \"" << text << "\"";
    return ::testing::AssertionSuccess();
}

StoredValue<std::int64_t> newestSequence(const std::filesystem::path& database) {
    // On an empty table max() gives NULL; coalesce turns it into 0, so there is still one row to
    // parse.
    const auto rows = firstColumn(database, "SELECT coalesce(max(seq), 0) FROM entries");
    if (!rows) return tl::unexpected(rows.error());
    if (rows->size() != 1) return tl::unexpected(std::string("no newest sequence number"));
    return std::stoll(rows->front());
}

StoredValue<std::vector<std::string>> integrityCheck(const std::filesystem::path& database) {
    return firstColumn(database, "PRAGMA integrity_check");
}

bool holdsFileLock(pid_t process, const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return false;
    // Lines read "1: FLOCK  ADVISORY  WRITE 1234 00:2a:5678 0 EOF": the owner, then device:inode.
    const std::string owner = " " + std::to_string(process) + " ";
    // The colon and the space delimit the whole number: inode 5678 is found in "00:2a:5678 " but
    // not in "00:2a:15678 ".
    const std::string inode = ":" + std::to_string(status.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (line.find("FLOCK") != std::string::npos && line.find(owner) != std::string::npos &&
            line.find(inode) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace corvale::testing
