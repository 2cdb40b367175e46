/*
 * Exercises loading, reloading and archiving against real folders and a real database inside a
 * temporary directory. Each test first commits records through a separate repository, as an
 * earlier session would have, and then drives the service on the fixture's own repository and
 * payload store. The archive tests compare snapshots of the folder tree taken before and after,
 * which shows that a move keeps the content whole and that a refusal changes nothing.
 */
#include "CorvaleCore/storage/HistoryRecoveryService.h"

#include "CorvaleCore/runtime/Uuid.h"
#include "tests/support/FileTrees.h"
#include "tests/support/HistoryRecordSamples.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using testing::pendingRecord;
using testing::readFile;
using testing::singleRepresentation;
using testing::storedForm;
using testing::writeFile;

// The record is still pending, meaning it carries its data in memory, so a commit writes it out in
// full.
HistoryRecord textRecord(const std::string& text, bool sensitive = false) {
    HistoryRecord record = pendingRecord({singleRepresentation("public.utf8-plain-text", bytesOf(text))});
    record.entry.isSensitive = sensitive;
    return record;
}

std::vector<Uuid> idsOf(const std::vector<HistoryRecord>& records) {
    std::vector<Uuid> ids;
    for (const HistoryRecord& record : records)
        ids.push_back(record.entry.id);
    return ids;
}

// The first assertion must end this helper on success, because error() may only be read from a
// failed result. It ends the helper alone, not the test that called it.
void expectRefused(const Result<std::optional<fs::path>>& archived) {
    ASSERT_FALSE(archived);
    EXPECT_EQ(HistoryRecoveryService::refusalOf(archived.error()), HistoryRecoveryService::Refusal::clipboardInUse);
    EXPECT_EQ(archived.error().message, testing::englishText("HistoryRecoveryServiceIntl", "clipboardUsesCache"));
}

class HistoryRecoveryServiceTest : public ::testing::Test {
protected:
    /// The history as a former session left it: `records` committed.
    void storeHistory(const std::vector<HistoryRecord>& records) {
        // A separate object does the writing, so the fixture's repository still has no open
        // database when a test begins.
        HistoryRepository former(paths);
        ASSERT_TRUE(former.open());
        auto committed = former.commit(records);
        ASSERT_TRUE(committed) << committed.error().description();
    }

    // The names come in directory order, which is unspecified, so the tests compare them only
    // where at most one archive is expected.
    std::vector<std::string> archives() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(paths.base)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Unreadable-history-")) names.push_back(name);
        }
        return names;
    }

    // Members are built in this order and destroyed in reverse: the paths need the directory, the
    // repository and the payload store need the paths, and the service needs both. Reordering them
    // would hand out references to objects not yet built.
    testing::TemporaryDirectory base;
    HistoryStoragePaths paths{base.path()};
    HistoryRepository repository{paths};
    // The clipboard starts as observed and without an item of this application, so archive() is
    // not refused unless a test arranges it.
    HistoryPayloadStore payloads{paths, std::nullopt, true};
    HistoryRecoveryService recovery{repository, payloads};
};

TEST_F(HistoryRecoveryServiceTest, LoadingLeavesOutSensitiveRecordsButKeepsTheirFoldersCommitted) {
    const std::vector<HistoryRecord> stored{textRecord("newest"), textRecord("secret", true), textRecord("oldest")};
    storeHistory(stored);

    auto everything = recovery.load(true);
    ASSERT_TRUE(everything) << everything.error().description();
    EXPECT_EQ(idsOf(everything->records), idsOf(stored));
    EXPECT_FALSE(everything->droppedSensitiveRecords);

    // The same service loads a second time, which also shows that load() can run while the
    // database is open.
    auto kept = recovery.load(false);
    ASSERT_TRUE(kept) << kept.error().description();
    EXPECT_EQ(idsOf(kept->records), (std::vector<Uuid>{stored[0].entry.id, stored[2].entry.id}));
    EXPECT_TRUE(kept->droppedSensitiveRecords);
    // Three folders stay committed although only two records came back, so the secret record's
    // payload is still accounted for.
    EXPECT_EQ(payloads.ownership().committed,
              (std::set<std::string>{stored[0].folder, stored[1].folder, stored[2].folder}));
}

TEST_F(HistoryRecoveryServiceTest, ReloadingKeepsTheSessionFirstAndAddsWhatOnlyTheDatabaseHolds) {
    const HistoryRecord shared = textRecord("shared"), storedOnly = textRecord("stored only");
    const HistoryRecord sessionOnly = textRecord("session only");
    // The stored order is the reverse of the expected tail: stored {stored only, shared} and
    // session {session only, shared} must give {session only, shared, stored only}.
    storeHistory({storedOnly, shared});

    auto reloaded = recovery.reload({sessionOnly, storedForm(shared)}, true);
    ASSERT_TRUE(reloaded) << reloaded.error().description();
    EXPECT_EQ(idsOf(*reloaded), (std::vector<Uuid>{sessionOnly.entry.id, shared.entry.id, storedOnly.entry.id}));
    EXPECT_EQ((*reloaded)[0], sessionOnly);
}

TEST_F(HistoryRecoveryServiceTest, AnUnreadableDatabaseIsArchivedWholeAndANewHistoryStarts) {
    storeHistory({textRecord(std::string(1000, 'p'))});
    writeFile(paths.database(), "this is not a database");
    // The snapshot is taken after the database was overwritten, so the later comparison covers the
    // damaged file too.
    const auto before = testing::treeSnapshot(paths.storage());

    auto failed = recovery.load(true);
    ASSERT_FALSE(failed);
    auto archived = recovery.archive();
    ASSERT_TRUE(archived) << archived.error().description();
    ASSERT_TRUE(*archived);
    EXPECT_EQ(archived->value().parent_path(), paths.base);
    ASSERT_EQ(archives(), std::vector<std::string>{archived->value().filename().string()});
    // Cutting off the prefix must leave nothing but a valid UUID.
    EXPECT_TRUE(Uuid::parse(archived->value().filename().string().substr(std::string("Unreadable-history-").size())));
    EXPECT_EQ(testing::treeSnapshot(**archived), before);
    EXPECT_EQ(readFile(**archived / "history.sqlite"), "this is not a database");

    // The new history is empty, loads and takes commits.
    auto fresh = recovery.load(true);
    ASSERT_TRUE(fresh) << fresh.error().description();
    EXPECT_TRUE(fresh->records.empty());
    EXPECT_TRUE(payloads.ownership().committed.empty());
    EXPECT_TRUE(fs::is_directory(paths.payloadRoot()));
    ASSERT_TRUE(repository.commit({textRecord("after")}));
    ASSERT_EQ(archives().size(), 1u);
    // Compared again after a commit to the new history, to show that new writes do not reach the
    // archived folder.
    EXPECT_EQ(testing::treeSnapshot(**archived), before);
}

TEST_F(HistoryRecoveryServiceTest, ArchivingWithoutAStorageFolderOpensAFreshDatabase) {
    // No history was stored first, so the storage folder does not exist and there is nothing to
    // move.
    auto archived = recovery.archive();
    ASSERT_TRUE(archived) << archived.error().description();
    EXPECT_FALSE(*archived);
    EXPECT_TRUE(archives().empty());
    EXPECT_TRUE(fs::exists(paths.database()));
    // Reads through the repository without opening it again, which works only because archive()
    // leaves the new database open.
    auto loaded = repository.load();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->empty());
}

TEST_F(HistoryRecoveryServiceTest, ArchivingIsRefusedWhileTheClipboardMayUseTheHistorysFiles) {
    storeHistory({textRecord("kept")});
    const auto before = testing::treeSnapshot(paths.storage());

    // An exported item on the clipboard holds a lease on its copies.
    HistoryRecord withFiles = textRecord("files");
    const fs::path cached = paths.payloadRoot() / withFiles.folder / "files" / "0" / "a.txt";
    fs::create_directories(cached.parent_path());
    writeFile(cached, "a");
    const ClipboardItem item(Uuid::random(), Date{1},
                             {singleRepresentation(std::string(ClipboardItem::fileUrlType),
                                                   bytesOf(FileUrl::fromPath(cached.string())->absoluteString()))},
                             false);
    auto exported = payloads.reserveExport(item, withFiles, withFiles.byteCount + 1000);
    ASSERT_TRUE(exported) << exported.error().description();
    ASSERT_FALSE(payloads.ownership().leases.empty());
    // Taken after the export, which itself adds files to the storage folder; the last check
    // confirms that this snapshot differs from the earlier one.
    const auto withExport = testing::treeSnapshot(paths.storage());
    expectRefused(recovery.archive());

    // The clipboard was never looked at, or holds an item of ours whose leases are unknown.
    HistoryPayloadStore unobserved(paths, std::nullopt, false);
    // This service shares the fixture's repository but asks another payload store, one whose
    // clipboard was never observed. The refusal therefore comes from that store's state and not
    // from the lease above.
    expectRefused(HistoryRecoveryService(repository, unobserved).archive());
    HistoryPayloadStore unknownLeases(paths, Uuid::random().string(), true);
    expectRefused(HistoryRecoveryService(repository, unknownLeases).archive());

    EXPECT_TRUE(archives().empty());
    EXPECT_EQ(testing::treeSnapshot(paths.storage()), withExport);
    EXPECT_NE(withExport, before);
}

}  // namespace
}  // namespace corvale
