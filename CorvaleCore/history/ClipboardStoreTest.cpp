/*
 * Runs a clipboard store against a real temporary directory and checks what it keeps, refuses,
 * reports and reads back. The fixture gives each store a clock that the tests can move and a
 * commit hook that they can make fail. Most checks compare the previews, which come newest copy
 * first, and then open a second store on the same directory where the saved state matters.
 * Captures go either through `append` or through `beginCapture`, `stage` and `finishCapture`,
 * which lets a test change the store between the steps. Damage is real: a held lock, an
 * overwritten database or a deleted payload folder.
 */
#include "CorvaleCore/history/ClipboardStore.h"

#include "CorvaleCore/history/HistoryCaptureStager.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using Kind = HistoryIssue::Kind;

// In seconds, the unit `addingSeconds` takes.
constexpr double day = 86400.0;
// A fixed instant, so that ages and retention limits come out the same on every run.
const Date today{800'000'000};

// Each call draws a fresh id, so two items with the same text can be matched only by their
// content.
ClipboardItem textItem(std::string_view text, Date date = today, bool sensitive = false) {
    return ClipboardItem(Uuid::random(), ClipboardItem::Kind::text, date, std::string(text), {}, {}, {}, sensitive);
}

std::string storeText(std::string_view key) { return testing::englishText("ClipboardStoreIntl", key); }

std::vector<std::string> previews(const ClipboardStore& store) {
    std::vector<std::string> result;
    for (const auto& entry : store.summaries())
        result.push_back(entry.preview);
    return result;
}

class ClipboardStoreTest : public ::testing::Test {
protected:
    // Every call makes a new store over the same directory, which is how a test reads back what an
    // earlier store saved. The callbacks capture the fixture, so changing `now` or `failCommits`
    // also affects a store that is already open.
    std::shared_ptr<ClipboardStore> open(std::optional<std::int64_t> retentionDays = {}) {
        ClipboardStore::Configuration configuration;
        configuration.maxItems = 100;
        configuration.directory = directory.path();
        configuration.persistSensitiveContent = true;
        configuration.maxStorageBytes = 1'000'000;
        configuration.retentionDays = retentionDays;
        configuration.now = [this] { return now; };
        configuration.beforeCommit = [this]() -> Result<void> {
            // Counted before the failure check, so refused commits count too.
            ++commits;
            if (failCommits) return fail(posixError(EIO, "commit"));
            return {};
        };
        return ClipboardStore::make(std::move(configuration));
    }

    // Declared before `paths`, which is initialised from it.
    testing::TemporaryDirectory directory;
    HistoryStoragePaths paths{directory.path()};
    Date now = today;
    int commits = 0;
    bool failCommits = false;
};

TEST_F(ClipboardStoreTest, OnlyTheNewestRecordCountsAsADuplicateAndTheHistorySurvivesAReopen) {
    auto store = open();
    EXPECT_TRUE(store->append(textItem("A")));
    // The id differs but the content equals the newest record, so it is refused. The third "A" is
    // accepted because "B" has become the newest by then.
    EXPECT_FALSE(store->append(textItem("A")));
    EXPECT_TRUE(store->append(textItem("B")));
    EXPECT_TRUE(store->append(textItem("A")));
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"A", "B", "A"}));
    const auto entries = store->summaries();
    EXPECT_TRUE(store->isFullySaved());
    ASSERT_TRUE(store->close());

    auto reopened = open();
    EXPECT_FALSE(reopened->isLoadBlocked());
    EXPECT_EQ(reopened->summaries(), entries);
    auto item = reopened->resolve(entries[1].id);
    ASSERT_TRUE(item) << item.error().message;
    EXPECT_EQ(item->text(), "B");
}

TEST_F(ClipboardStoreTest, IgnoredCaptures) {
    // Retention is one day and its edge is exclusive: an item 86400 seconds old is refused, one of
    // 86399 seconds is accepted. None of the refusals here may raise an issue.
    auto store = open(1);
    store->setPersistSensitiveContent(false);
    const ClipboardItem ownWrite(
        Uuid::random(), today,
        {ClipboardItem::Content{{{"public.utf8-plain-text", bytesOf("mine")},
                                 {std::string(ClipboardItem::originPasteboardType), bytesOf("TOKEN")}}}},
        false);
    EXPECT_FALSE(store->beginCapture(textItem("secret", today, true)));
    EXPECT_FALSE(store->beginCapture(textItem("a day old", today.addingSeconds(-day))));
    EXPECT_FALSE(store->beginCapture(ownWrite));
    EXPECT_TRUE(store->beginCapture(textItem("almost a day old", today.addingSeconds(-day + 1))));
    EXPECT_FALSE(store->issue());
}

TEST_F(ClipboardStoreTest, TrimmingGoesByPositionThenAgeThenBytes) {
    auto store = open();
    // The dates deliberately disagree with the copy order. Newest copy first, the list is "top"
    // (half a day old), "oldest date" (five days), "middle" (now) and "newest date" (100 seconds
    // ahead).
    ASSERT_TRUE(store->append(textItem("newest date", today.addingSeconds(100))));
    ASSERT_TRUE(store->append(textItem("middle")));
    ASSERT_TRUE(store->append(textItem("oldest date", today.addingSeconds(-5 * day))));
    ASSERT_TRUE(store->append(textItem("top", today.addingSeconds(-day / 2))));

    // Only the five-day-old entry goes, although it is second in the list: retention looks at the
    // age, not at the position.
    store->setRetentionDays(2);
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"top", "middle", "newest date"}));
    // "top" is now one day old, still within the two days, so the purge must change nothing.
    now = today.addingSeconds(day / 2);
    store->purgeExpired();
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"top", "middle", "newest date"}));

    const std::int64_t topBytes = store->summaries()[0].storageBytes;
    // The budget fits exactly the first two entries. The last in the list is dropped although it
    // has the latest date, so trimming by bytes follows the position.
    store->setMaxStorageBytes(topBytes + store->summaries()[1].storageBytes);
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"top", "middle"}));
    store->setMaxItems(1);
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"top"}));
    EXPECT_EQ(store->storageByteCount(), topBytes);
    EXPECT_TRUE(store->isFullySaved());
    // Released without `close`, so the reopened history shows that the trimming had already been
    // committed.
    store.reset();
    EXPECT_EQ(previews(*open()), (std::vector<std::string>{"top"}));
}

TEST_F(ClipboardStoreTest, TurningSensitiveContentOffRemovesItAndAlwaysCommits) {
    auto store = open();
    ASSERT_TRUE(store->append(textItem("password", today, true)));
    ASSERT_TRUE(store->append(textItem("plain")));
    store->setPersistSensitiveContent(false);
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"plain"}));

    // Turning the setting off again commits once more although nothing sensitive is left, while
    // removing an empty set must not commit at all.
    const int before = commits;
    store->setPersistSensitiveContent(false);
    EXPECT_EQ(commits, before + 1);
    store->remove(std::set<Uuid>{});
    EXPECT_EQ(commits, before + 1);
}

TEST_F(ClipboardStoreTest, SwappingTheTwoNewestEntries) {
    auto store = open();
    ASSERT_TRUE(store->append(textItem("older")));
    ASSERT_TRUE(store->append(textItem("newer")));
    // Taken once, because the positions change with each swap while the ids stay with their
    // entries.
    const Uuid newer = store->summaries()[0].id, older = store->summaries()[1].id;

    // The arguments must name the current newest entry first; the reversed pair is refused and
    // changes nothing.
    EXPECT_FALSE(store->swapLatestEntries(older, newer));
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"newer", "older"}));
    EXPECT_TRUE(store->swapLatestEntries(newer, older));
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"older", "newer"}));
    // Takes the ids in the same order as the swap it reverses, not in the order the list has now.
    store->undoLatestSwap(newer, older);
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"newer", "older"}));

    // A swap that cannot be committed leaves the old order, unlike an append, which keeps its
    // entry in memory.
    failCommits = true;
    EXPECT_FALSE(store->swapLatestEntries(newer, older));
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"newer", "older"}));
}

TEST_F(ClipboardStoreTest, CapturesOfAnOlderPolicyOrCancelledAreDroppedWithoutAnIssue) {
    auto store = open();
    auto stale = store->beginCapture(textItem("stale"));
    auto removed = store->beginCapture(textItem("removed"));
    ASSERT_TRUE(stale && removed);
    // Both plans were made under the earlier policy, so this change alone outdates them; the
    // second is cancelled by its item id as well.
    store->setCacheSourceFiles(true);
    store->cancelCaptures({removed->original.id()});
    EXPECT_FALSE(store->finishCapture(*stale, stale->stage()));
    EXPECT_FALSE(store->finishCapture(*removed, removed->stage()));
    EXPECT_TRUE(store->summaries().empty());
    EXPECT_FALSE(store->issue());
    EXPECT_FALSE(fs::exists(paths.payloadRoot() / stale->folder));
}

TEST_F(ClipboardStoreTest, FailedCommitKeepsTheUnsavedHistoryUntilARetrySucceeds) {
    auto store = open();
    ASSERT_TRUE(store->append(textItem("saved")));
    failCommits = true;
    // Returns true although the commit fails: the entry is held in memory and the failure shows up
    // as a write issue.
    EXPECT_TRUE(store->append(textItem("unsaved")));
    ASSERT_TRUE(store->issue());
    EXPECT_EQ(store->issue()->kind, Kind::write);
    EXPECT_FALSE(store->isFullySaved());
    EXPECT_FALSE(store->close());

    // New copies must not push the unsaved one out.
    store->setMaxItems(2);
    EXPECT_FALSE(store->append(textItem("refused")));
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"unsaved", "saved"}));
    auto inFlight = store->beginCapture(textItem("in flight"));
    EXPECT_FALSE(inFlight);

    failCommits = false;
    store->retryPersistence();
    EXPECT_TRUE(store->isFullySaved());
    // Copies refused in the meantime may leave an issue of another kind, so only the write kind is
    // ruled out.
    EXPECT_FALSE(store->issue() && store->issue()->kind == Kind::write);
    EXPECT_TRUE(store->append(textItem("accepted")));
    ASSERT_TRUE(store->close());
    // The limit is still two, so the third entry pushes out "saved", the oldest.
    EXPECT_EQ(previews(*open()), (std::vector<std::string>{"accepted", "unsaved"}));
}

TEST_F(ClipboardStoreTest, StagedRecordArrivingDuringAWriteIssueIsRejectedAndReported) {
    auto store = open();
    // The plan is made while the store is still healthy, so the refusal has to come from
    // `finishCapture`.
    auto plan = store->beginCapture(textItem("late"));
    ASSERT_TRUE(plan);
    failCommits = true;
    ASSERT_TRUE(store->append(textItem("unsaved")));
    EXPECT_FALSE(store->finishCapture(*plan, plan->stage()));
    EXPECT_EQ(store->issue()->kind, Kind::write);
    failCommits = false;
    store->retryPersistence();
    // The write issue is shown first; the rejected copy is reported once the retry has cleared it.
    ASSERT_TRUE(store->issue());
    EXPECT_EQ(store->issue()->message, storeText("unsavedHistory"));
}

TEST_F(ClipboardStoreTest, LockHeldElsewhereRefusesCaptures) {
    // Plays another owner of the history. The store still opens, but it takes no copies, not even
    // into memory.
    auto other = ExclusiveFileLock::acquire(paths.ownerLock());
    ASSERT_TRUE(other);
    auto store = open();
    EXPECT_TRUE(store->isLoadBlocked());
    EXPECT_EQ(store->issue()->kind, Kind::load);
    EXPECT_FALSE(store->append(textItem("nowhere")));
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(store->close());

    other->reset();
    // With the lock released, a retry on the same store is enough to load the history.
    store->retryPersistence();
    EXPECT_FALSE(store->isLoadBlocked());
    EXPECT_TRUE(store->append(textItem("now stored")));
}

TEST_F(ClipboardStoreTest, UnreadableHistoryRunsFromMemoryUntilArchived) {
    {
        // The scope ends this store before its database file is overwritten.
        auto store = open();
        ASSERT_TRUE(store->append(textItem("before")));
    }
    std::ofstream(paths.database(), std::ios::trunc) << "this is not a database";
    auto store = open();
    ASSERT_TRUE(store->isLoadBlocked());
    EXPECT_EQ(store->issue()->kind, Kind::load);
    // Unlike under a held lock, copies are accepted into memory, while `flush` and `close` keep
    // reporting that they are not saved.
    EXPECT_TRUE(store->append(textItem("kept in memory")));
    EXPECT_EQ(previews(*store), (std::vector<std::string>{"kept in memory"}));
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(store->close());

    // A retry finds the same unreadable file, so the store stays blocked until the history is
    // archived.
    store->retryPersistence();
    EXPECT_TRUE(store->isLoadBlocked());
    store->clipboardDidChange(std::nullopt, 1);
    store->archiveUnreadableHistory();
    EXPECT_FALSE(store->isLoadBlocked());
    EXPECT_TRUE(store->isFullySaved());
    ASSERT_TRUE(store->close());
    // The entry from memory reaches the new history; "before" does not come back.
    EXPECT_EQ(previews(*open()), (std::vector<std::string>{"kept in memory"}));
}

TEST_F(ClipboardStoreTest, TextSearch) {
    auto store = open();
    const std::string longText = "Quarterly Résumé " + std::string(400, 'x');
    ASSERT_TRUE(store->append(textItem(longText)));
    ASSERT_TRUE(store->append(textItem("groceries")));
    ASSERT_TRUE(store->append(textItem("the RESUME draft")));
    const Uuid newest = store->summaries()[0].id, oldest = store->summaries()[2].id;
    CancellationFlag running;

    // The query is trimmed, and case and accents are ignored, so it finds both "Résumé" and
    // "RESUME".
    EXPECT_EQ(store->searchText("  resume\n", running), (std::set<Uuid>{newest, oldest}));
    // A blank query matches nothing rather than everything.
    EXPECT_TRUE(store->searchText(" \t\n ", running).empty());
    CancellationFlag cancelled;
    cancelled.cancel();
    EXPECT_TRUE(store->searchText("resume", cancelled).empty());

    // The long text lives in a payload file; without it, that entry is a read issue and the rest
    // is still searched.
    fs::remove_all(paths.payloadRoot() / store->records()[2].folder);
    EXPECT_EQ(store->searchText("resume", running), (std::set<Uuid>{newest}));
    ASSERT_TRUE(store->issue());
    EXPECT_EQ(store->issue()->kind, Kind::read);
}

// A long history is searched on several cores; the answer must be the one a search in list order gives.
TEST_F(ClipboardStoreTest, TextSearchThroughALongHistoryFindsEveryMatchAndReportsEveryDamagedRecord) {
    auto store = open();
    // The fixture's limit of 100 would trim away half of the entries.
    store->setMaxItems(200);
    for (int index = 0; index < 200; ++index) {
        // Indexes 7, 57, 107 and 157 get the needle, which gives the four expected matches. The
        // word stands first so that it is still in the shortened preview.
        const std::string text = (index % 50 == 7 ? "Naïve needle " : "hay ") + std::to_string(index);
        ASSERT_TRUE(store->append(textItem(text + " " + std::string(300, 'h'))));
    }
    std::set<Uuid> expected;
    for (const auto& record : store->records()) {
        if (record.entry.preview.starts_with("Naïve")) expected.insert(record.entry.id);
    }
    ASSERT_EQ(expected.size(), 4u);
    const CancellationFlag running;
    EXPECT_EQ(store->searchText("NAIVE NEEDLE", running), expected);
    EXPECT_FALSE(store->issue());

    // The list is newest first, so position 150 holds index 49, a "hay" entry. Losing its payload
    // must leave the matches unchanged and still raise a read issue.
    const auto damaged = store->records()[150];
    fs::remove_all(paths.payloadRoot() / damaged.folder);
    EXPECT_EQ(store->searchText("naive needle", running), expected);
    ASSERT_TRUE(store->issue());
    EXPECT_EQ(store->issue()->kind, Kind::read);
}

TEST_F(ClipboardStoreTest, CaptureFailuresAreReportedAndPersistedUntilAcknowledged) {
    auto store = open();
    store->setMaxStorageBytes(10);
    // The text alone is 27 bytes against a limit of 10, so staging stops at its first size check,
    // hence the `storageLimitExceeded` message.
    EXPECT_FALSE(store->append(textItem("far too large for ten bytes")));
    ASSERT_TRUE(store->issue());
    EXPECT_EQ(store->issue()->kind, Kind::capture);
    EXPECT_EQ(store->issue()->message, testing::englishText("HistoryCaptureStagerIntl", "storageLimitExceeded"));
    ASSERT_TRUE(store->close());

    // The warning is kept on disk and outlives the store until it is acknowledged, which also
    // deletes its file.
    auto reopened = open();
    ASSERT_TRUE(reopened->issue());
    EXPECT_EQ(reopened->issue()->kind, Kind::capture);
    reopened->acknowledgeCaptureFailure();
    EXPECT_FALSE(reopened->issue());
    EXPECT_FALSE(fs::exists(paths.skippedCopyWarning()));
}

}  // namespace
}  // namespace corvale
