// Copies made by another client end up in the running application's history, and a termination
// signal in the middle of a stream of copies ends the application without losing what it kept.
#include "tests/application/ApplicationDisplayFixture.h"

#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::runToEnd;

class ApplicationHistoryDisplayTest : public testing::ApplicationDisplayFixture {
protected:
    /// Another client (xclip) takes the clipboard with `text` and serves it until the next copy.
    void copy(const std::string& text) {
        const auto file = home_ / ("copy-" + std::to_string(owners_.size()));
        std::ofstream(file, std::ios::binary) << text;
        auto owner = ChildProcess::spawn(
            "/bin/sh", {"-c", "exec xclip -quiet -selection clipboard -i \"$1\"", "sh", file.string()});
        ASSERT_TRUE(owner.has_value()) << owner.error().message;
        owners_.push_back(std::move(*owner));
    }

    /// The previews in the history database, newest first; nothing while it cannot be read.
    [[nodiscard]] std::optional<std::vector<std::string>> storedPreviews() const {
        return query("SELECT preview FROM entries ORDER BY seq DESC");
    }

    /// The answer of SQLite's integrity check.
    [[nodiscard]] std::optional<std::vector<std::string>> integrity() const { return query("PRAGMA integrity_check"); }

    [[nodiscard]] bool storedPreviewsContain(const std::string& text) const {
        const auto previews = storedPreviews();
        return previews && std::find(previews->begin(), previews->end(), text) != previews->end();
    }

    /// Whether `part` appears in `whole` in the same order, not necessarily next to each other.
    static bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
        auto next = whole.begin();
        for (const auto& element : part) {
            next = std::find(next, whole.end(), element);
            if (next == whole.end()) return false;
            ++next;
        }
        return true;
    }

    /// Reads `sql`'s first column as text, from a read-only connection of its own.
    [[nodiscard]] std::optional<std::vector<std::string>> query(const std::string& sql) const {
        const auto path = historyPaths().database();
        if (!std::filesystem::exists(path)) return std::nullopt;
        sqlite3* database = nullptr;
        if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(database);
            return std::nullopt;
        }
        sqlite3_busy_timeout(database, 2000);
        sqlite3_stmt* statement = nullptr;
        std::optional<std::vector<std::string>> rows;
        if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            rows.emplace();
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(statement, 0);
                rows->push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            if (step != SQLITE_DONE) rows.reset();
        }
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return rows;
    }

    std::vector<ChildProcess> owners_;
};

TEST_F(ApplicationHistoryDisplayTest, TextCopiedWithXclipIsInTheHistory) {
    ChildProcess application = startApplication();
    ASSERT_TRUE(eventually([&] { return ownsHistory(application); }));

    copy("first copy from another client");
    ASSERT_TRUE(eventually([this] { return storedPreviewsContain("first copy from another client"); }));
    copy("second copy");
    ASSERT_TRUE(eventually([this] { return storedPreviewsContain("second copy"); }));
    EXPECT_EQ(storedPreviews(), (std::vector<std::string>{"second copy", "first copy from another client"}));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_EQ(application.waitForExit(), std::optional<int>(0));
}

TEST_F(ApplicationHistoryDisplayTest, ATerminationSignalDuringCopiesLosesNothingAndLeavesAHistoryThatLoads) {
    ChildProcess application = startApplication();
    ASSERT_TRUE(eventually([&] { return ownsHistory(application); }));

    std::vector<std::string> copied;
    std::vector<std::string> committedBeforeSignal;
    for (int index = 0; index < 40; ++index) {
        copied.push_back("copy number " + std::to_string(index));
        copy(copied.back());
        std::this_thread::sleep_for(25ms);
        if (index == 25) {
            ASSERT_TRUE(
                eventually([this] { return storedPreviews().value_or(std::vector<std::string>{}).size() >= 3; }));
            committedBeforeSignal = storedPreviews().value();
            ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
        }
    }
    EXPECT_EQ(application.waitForExit(), std::optional<int>(0));

    const auto afterExit = storedPreviews();
    ASSERT_TRUE(afterExit.has_value());
    EXPECT_EQ(integrity(), std::optional<std::vector<std::string>>(std::vector<std::string>{"ok"}));
    // Everything committed before the signal is still there, newest first in the order of the copies.
    for (const auto& text : committedBeforeSignal)
        EXPECT_NE(std::find(afterExit->begin(), afterExit->end(), text), afterExit->end()) << text;
    std::vector<std::string> newestFirst(copied.rbegin(), copied.rend());
    EXPECT_TRUE(isSubsequence(*afterExit, newestFirst));

    // The next start loads that history and adds to it.
    ChildProcess next = startApplication();
    ASSERT_TRUE(eventually([&] { return ownsHistory(next); }));
    copy("after the restart");
    ASSERT_TRUE(eventually([this] { return storedPreviewsContain("after the restart"); }));
    auto expected = *afterExit;
    expected.insert(expected.begin(), "after the restart");
    EXPECT_EQ(storedPreviews(), std::optional<std::vector<std::string>>(expected));
    ASSERT_EQ(::kill(next.pid(), SIGTERM), 0);
    EXPECT_EQ(next.waitForExit(), std::optional<int>(0));
}

}  // namespace
}  // namespace corvale
