#include "tests/support/StoredHistory.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

namespace corvale::testing {

namespace {

/// The first column of every row `sql` gives, as text, with `parameter` bound to its first
/// placeholder when given; nothing when the database cannot be read.
std::optional<std::vector<std::string>> firstColumn(const std::filesystem::path& database, const char* sql,
                                                    const std::optional<std::string>& parameter = std::nullopt) {
    if (!std::filesystem::exists(database)) return std::nullopt;
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(connection);
        return std::nullopt;
    }
    sqlite3_busy_timeout(connection, 2000);
    sqlite3_stmt* statement = nullptr;
    std::optional<std::vector<std::string>> rows;
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) == SQLITE_OK &&
        (!parameter || sqlite3_bind_text(statement, 1, parameter->data(), static_cast<int>(parameter->size()),
                                         SQLITE_TRANSIENT) == SQLITE_OK)) {
        rows.emplace();
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            rows->push_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        if (step != SQLITE_DONE) rows.reset();
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return rows;
}

}  // namespace

std::optional<std::vector<std::string>> storedPreviews(const std::filesystem::path& database) {
    return firstColumn(database, "SELECT preview FROM entries ORDER BY seq DESC");
}

bool storesPreview(const std::filesystem::path& database, const std::string& text) {
    const auto rows = firstColumn(database, "SELECT 1 FROM entries WHERE preview = ? LIMIT 1", text);
    return rows && !rows->empty();
}

std::optional<std::int64_t> newestSequence(const std::filesystem::path& database) {
    const auto rows = firstColumn(database, "SELECT coalesce(max(seq), 0) FROM entries");
    if (!rows || rows->size() != 1) return std::nullopt;
    return std::stoll(rows->front());
}

std::optional<std::vector<std::string>> integrityCheck(const std::filesystem::path& database) {
    return firstColumn(database, "PRAGMA integrity_check");
}

bool holdsFileLock(pid_t process, const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return false;
    // Lines read "1: FLOCK  ADVISORY  WRITE 1234 00:2a:5678 0 EOF": the owner, then device:inode.
    const std::string owner = " " + std::to_string(process) + " ";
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
