/*
 * Exercises the book-keeping of history problems against a real warning file in a temporary
 * folder. A restart is imitated by building a second object on the same path and loading the file,
 * so what it knows comes from the disk. Other tests cover warnings that cannot be read, removed or
 * written, and how commits clear storage problems without touching the capture problem.
 */
#include "CorvaleCore/history/HistoryIssues.h"

#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "tests/support/FileTrees.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

std::string text(std::string_view key) { return testing::englishText("HistoryIssuesIntl", key); }

class HistoryIssuesTest : public ::testing::Test {
protected:
    /// The book-keeping of a store that just took the history lock, as after a restart.
    HistoryIssues restarted() const {
        HistoryIssues issues(warningFile);
        issues.loadCaptureWarning();
        return issues;
    }

    testing::TemporaryDirectory base;
    fs::path warningFile = HistoryStoragePaths{base.path()}.skippedCopyWarning();
    HistoryIssues issues{warningFile};
};

TEST_F(HistoryIssuesTest, ASkippedCopyWarningSurvivesRestartsUntilAcknowledged) {
    EXPECT_FALSE(fs::exists(warningFile));
    issues.reportCaptureFailure("Too large to keep.", true);
    const HistoryIssue skipped{HistoryIssue::Kind::capture, "Too large to keep."};
    EXPECT_EQ(issues.capture(), skipped);
    // Compared byte for byte, not as parsed values: this fixes the key order and the compact form
    // on disk.
    EXPECT_EQ(readFile(warningFile), R"({"kind":{"capture":{}},"message":"Too large to keep."})");
    struct stat status {};
    ASSERT_EQ(::stat(warningFile.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Twice, because loading must not use the file up.
    for (int restart = 0; restart < 2; ++restart) {
        EXPECT_EQ(restarted().capture(), skipped);
    }
    HistoryIssues afterRestart = restarted();
    ASSERT_TRUE(afterRestart.acknowledgeCaptureFailure());
    EXPECT_FALSE(afterRestart.capture());
    EXPECT_FALSE(fs::exists(warningFile));
    EXPECT_FALSE(restarted().capture());
    // Nothing to remove is no failure.
    EXPECT_TRUE(afterRestart.acknowledgeCaptureFailure());
}

TEST_F(HistoryIssuesTest, TheSameMessageIsWrittenOnceAndADifferentOneReplacesIt) {
    issues.reportCaptureFailure("first", true);
    // With the file gone, a second write would show as a new file. None may appear, since the
    // repeated message returns early.
    fs::remove(warningFile);
    issues.reportCaptureFailure("first", true);
    EXPECT_FALSE(fs::exists(warningFile));

    issues.reportCaptureFailure("second", true);
    EXPECT_EQ(readFile(warningFile), R"({"kind":{"capture":{}},"message":"second"})");
    // Without `persist`, memory moves on to "third" while the file keeps "second", the text a
    // restart would bring back.
    issues.reportCaptureFailure("third", false);
    EXPECT_EQ(issues.capture()->message, "third");
    EXPECT_EQ(readFile(warningFile), R"({"kind":{"capture":{}},"message":"second"})");
}

TEST_F(HistoryIssuesTest, TheWarningFileIsTakenAsItIsOrReportedUnreadable) {
    struct Case {
        std::string content;
        HistoryIssue expected;
    };
    // The first row is valid and keeps its own kind. The others fail to decode: an empty file, an
    // unknown kind, and bytes that are not UTF-8.
    for (const Case& c : {
             Case{R"({"kind":{"load":{}},"message":"x"})", HistoryIssue{HistoryIssue::Kind::load, "x"}},
             Case{"", HistoryIssue{HistoryIssue::Kind::capture, text("unreadableCaptureWarning")}},
             Case{R"({"kind":{"later":{}},"message":"x"})",
                  HistoryIssue{HistoryIssue::Kind::capture, text("unreadableCaptureWarning")}},
             Case{"\xff\xfe", HistoryIssue{HistoryIssue::Kind::capture, text("unreadableCaptureWarning")}},
         }) {
        writeFile(warningFile, c.content);
        EXPECT_EQ(restarted().capture(), c.expected) << c.content;
        EXPECT_EQ(readFile(warningFile), c.content);
    }
    // Nothing but a small regular file is read: not a pipe nobody writes to, not a huge file, and
    // not a link, even to a valid warning.
    const HistoryIssue unreadable{HistoryIssue::Kind::capture, text("unreadableCaptureWarning")};
    writeFile(base / "valid.json", R"({"kind":{"load":{}},"message":"x"})");
    // Opening a pipe for reading normally blocks until a writer appears, so a plain read would
    // hang here. The second file is well-formed JSON but holds over 70,000 bytes, past the limit
    // of 64 KiB or 65,536. The link's target would decode to a `load` issue, so following it would
    // give a different result.
    const std::vector<std::function<void()>> intruders{
        [&] { ASSERT_EQ(::mkfifo(warningFile.c_str(), 0600), 0); },
        [&] { writeFile(warningFile, R"({"kind":{"load":{}},"message":")" + std::string(70000, 'x') + R"("})"); },
        [&] { fs::create_symlink(base / "valid.json", warningFile); },
    };
    for (const auto& intrude : intruders) {
        // Clears what the previous round left, since `mkfifo` and `create_symlink` fail on an
        // existing path. For a link this removes the link, not its target.
        fs::remove(warningFile);
        intrude();
        EXPECT_EQ(restarted().capture(), unreadable);
        EXPECT_TRUE(fs::exists(fs::symlink_status(warningFile)));
    }

    // A folder in its place cannot be read, nor removed on acknowledgement.
    fs::remove(warningFile);
    // Makes the warning path itself a folder. `unlink` refuses folders, so the acknowledgement
    // fails and the problem stays.
    fs::create_directories(warningFile / "inside");
    HistoryIssues blocked = restarted();
    EXPECT_EQ(blocked.capture(), (HistoryIssue{HistoryIssue::Kind::capture, text("unreadableCaptureWarning")}));
    EXPECT_FALSE(blocked.acknowledgeCaptureFailure());
    EXPECT_TRUE(blocked.capture());
}

TEST_F(HistoryIssuesTest, AWarningThatCannotBeWrittenIsStillShown) {
    // The parent folder does not exist, so the write fails; the warning must still be held, and
    // the folder must not be created on the way.
    HistoryIssues homeless(base / "missing" / ".skipped-copy-warning.json");
    homeless.reportCaptureFailure("skipped", true);
    EXPECT_EQ(homeless.capture(), (HistoryIssue{HistoryIssue::Kind::capture, "skipped"}));
    EXPECT_FALSE(fs::exists(base / "missing"));
}

TEST_F(HistoryIssuesTest, StorageProblemsLastUntilACommitLeavesNoReadFailure) {
    // Two errors with different texts, so the checks can tell which entry's failure remained.
    const Error error = posixError(EIO, "read payload");
    const Error missing = posixError(ENOENT, "read payload");
    const Uuid gone = Uuid::random(), alive = Uuid::random();

    issues.reportLoadFailure(error);
    EXPECT_EQ(issues.storage(), (HistoryIssue{HistoryIssue::Kind::load, text("loadFailed")}));
    issues.reportWriteFailure(error);
    EXPECT_EQ(issues.storage(), (HistoryIssue{HistoryIssue::Kind::write, text("writeFailed")}));
    issues.reportReadFailure(error, std::nullopt);
    EXPECT_EQ(issues.storage(), (HistoryIssue{HistoryIssue::Kind::write, error.description()}));
    EXPECT_TRUE(issues.readFailures().empty());

    issues.reportReadFailure(error, gone);
    issues.reportReadFailure(missing, alive);
    EXPECT_EQ(issues.storage()->kind, HistoryIssue::Kind::read);
    EXPECT_EQ(issues.readFailures().size(), 2u);

    // `gone` is not among the live ids and is dropped. The random id has no failure and changes
    // nothing.
    issues.didCommit({alive, Uuid::random()});
    EXPECT_EQ(issues.readFailures(), (std::map<Uuid, std::string>{{alive, missing.description()}}));
    EXPECT_EQ(issues.storage(), (HistoryIssue{HistoryIssue::Kind::read, issues.readFailures().at(alive)}));

    issues.reportWriteFailure(error);
    // Clears the write problem and, with no live entries, the last read failure too.
    issues.didCommit({});
    EXPECT_TRUE(issues.readFailures().empty());
    EXPECT_FALSE(issues.storage());

    // A capture problem is no storage problem.
    issues.reportCaptureFailure("skipped", false);
    issues.didCommit({});
    EXPECT_TRUE(issues.capture());
    EXPECT_FALSE(fs::exists(warningFile));
}

TEST_F(HistoryIssuesTest, TheCleanupTextNamesTheError) {
    const Error error = posixError(EACCES, "delete payload");
    const std::string message = HistoryIssues::cleanupFailedMessage(error);
    EXPECT_NE(message.find(error.description()), std::string::npos);
    // Together with the check above, this shows the error standing inside a longer text rather
    // than alone.
    EXPECT_NE(message, error.description());
}

}  // namespace
}  // namespace corvale
