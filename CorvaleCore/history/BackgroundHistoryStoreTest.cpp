/*
 * Checks what callers of the background history service can observe: which copies are admitted, in
 * what order they appear, and what deletions, flushes, searches, closing and pictures lead to.
 * Apart from the size estimate, the tests create a store through the fixture, queue calls on it
 * and then pump the manual main queue; published values and completion results are read after
 * that. Tests that need a capture in flight hold the staging queue first and release it later.
 * Time passes only when a test advances the virtual clock, so time-outs are hit exactly.
 */
#include "CorvaleCore/history/BackgroundHistoryStore.h"

#include "CorvaleCore/history/PreviewImaging.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using namespace std::chrono_literals;

// Each call draws a new id, so a test that later removes or resolves the entry has to keep the
// item it appended.
ClipboardItem textItem(std::string_view text) {
    return ClipboardItem(Uuid::random(), ClipboardItem::Kind::text, Date::now(), std::string(text), {}, {}, {}, false);
}

/// Decodes any image data into a 320 × 80 bitmap, remembering the bytes it was given.
class RecordingImaging final : public PreviewImaging {
public:
    std::optional<PreviewBitmap> fileIcon(const std::filesystem::path&, double) override { return std::nullopt; }
    std::optional<PreviewBitmap> thumbnail(ByteView data, int) override {
        std::lock_guard lock(mutex_);
        decoded_.push_back(stringOf(data));
        return PreviewBitmap{320, 80, Bytes(320 * 80 * 4, 0xFF)};
    }
    // Records the path text in place of image bytes, so a picture read from a file would show up
    // in decoded() as its path.
    std::optional<PreviewBitmap> thumbnail(const std::filesystem::path& path, int maximumPixelSide) override {
        return thumbnail(ByteView(bytesOf(path.string())), maximumPixelSide);
    }
    std::vector<std::string> decoded() {
        std::lock_guard lock(mutex_);
        return decoded_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> decoded_;
};

// Takes any key of this table, not just the busy one: the time-out test looks up "capturePending"
// with it.
std::string busyText(std::string_view key) { return testing::englishText("BackgroundHistoryStoreIntl", key); }

/// The store over real files, with its worker and staging queues on the main queue's schedule and
/// virtual clock: everything runs on the test's thread when it pumps, and a staging queue that is
/// busy elsewhere is one whose tasks are held.
class BackgroundHistoryStoreTest : public ::testing::Test {
protected:
    // Returns before the history has loaded, so a test pumps the main queue before it expects
    // entries. The new store is built before the assignment lets go of an old one, which is why
    // the closing test resets the member first.
    void make(std::int64_t maxItems = 100, std::int64_t maxStorageBytes = 1'000'000,
              std::shared_ptr<PreviewImaging> imaging = nullptr) {
        BackgroundHistoryStore::Configuration configuration;
        configuration.previewImaging = std::move(imaging);
        configuration.store.maxItems = maxItems;
        configuration.store.maxStorageBytes = maxStorageBytes;
        configuration.store.directory = directory.path();
        configuration.drainTimeout = 5.0;
        configuration.runners = main->taskRunners();
        store = BackgroundHistoryStore::make(main, std::move(configuration));
    }

    /// Staging waits until `releaseStaging`, as if a large copy were still being staged.
    void holdStaging() { main->hold(".staging"); }
    // Pumps after releasing, so the held captures and the work they queue are done when this
    // returns.
    void releaseStaging() {
        main->release(".staging");
        main->runUntilIdle();
    }

    std::vector<std::string> previews() {
        std::vector<std::string> result;
        for (const auto& entry : store->items().value())
            result.push_back(entry.preview);
        return result;
    }

    // Members are destroyed in reverse order: the fixture lets go of the store first, then of the
    // queue, and the folder goes last.
    testing::TemporaryDirectory directory;
    std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
    std::shared_ptr<BackgroundHistoryStore> store;
};

TEST_F(BackgroundHistoryStoreTest, EstimateOfOneSmallRepresentation) {
    const ClipboardItem item(Uuid::random(), Date{},
                             {ClipboardItem::Content{{{"public.utf8-plain-text", bytesOf("hello")}}}}, false);
    // 128 for the item, 128 for its one pasteboard item, 22 for the type name, 5 for "hello" and
    // 88 for the representation make 371.
    EXPECT_EQ(BackgroundHistoryStore::estimatedBytes(item), 371);
}

TEST_F(BackgroundHistoryStoreTest, NothingIsPublishedBeforeTheHistoryIsLoadedThenCapturesAppearInOrder) {
    make();
    EXPECT_TRUE(store->isLoading().value());
    EXPECT_TRUE(store->items().value().empty());
    EXPECT_EQ(store->storageDirectory(), directory / "Storage");
    main->runUntilIdle();
    ASSERT_TRUE(!store->isLoading().value());
    EXPECT_TRUE(store->items().value().empty());

    for (const char* text : {"one", "two", "three"})
        EXPECT_TRUE(store->append(textItem(text)));
    main->runUntilIdle();
    ASSERT_TRUE(store->items().value().size() == 3);
    // A finished capture goes in at the front of the list, so the published order is the reverse
    // of the order of copying.
    EXPECT_EQ(previews(), (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_EQ(store->pendingCaptureBytes(), 0);
}

TEST_F(BackgroundHistoryStoreTest, AdmissionIsRefusedWhileTheLimitsAreFullAndTheProblemCanBeDismissed) {
    // With a byte limit of 0 the limit counts as full while nothing is waiting, so one letter is
    // refused although 100 items are allowed.
    make(100, 0);
    EXPECT_FALSE(store->append(textItem("a")));
    main->runUntilIdle();
    ASSERT_TRUE(store->issue().value().has_value() && !store->isLoading().value());
    EXPECT_EQ(store->issue().value()->message, busyText("historyBusy"));
    EXPECT_EQ(store->issue().value()->kind, HistoryIssue::Kind::capture);

    store->acknowledgeCaptureFailure();
    main->runUntilIdle();
    ASSERT_TRUE(!store->issue().value().has_value());
}

TEST_F(BackgroundHistoryStoreTest, OneItemLimitRefusesASecondCaptureWhileTheFirstIsStaged) {
    make(1);
    holdStaging();
    EXPECT_TRUE(store->append(textItem("hold")));
    main->runUntilIdle();
    EXPECT_GT(store->pendingCaptureBytes(), 0);
    // The first capture is still held in staging and uses up the only place.
    EXPECT_FALSE(store->append(textItem("second")));
    releaseStaging();
    main->runUntilIdle();
    ASSERT_TRUE(store->items().value().size() == 1);
    EXPECT_EQ(previews(), std::vector<std::string>{"hold"});
    // Admission counts the captures that are waiting, not the entries stored. The history still
    // holds its one entry here, yet the place is free again.
    EXPECT_TRUE(store->append(textItem("third")));
}

TEST_F(BackgroundHistoryStoreTest, EntryDeletedWhileStagedIsNeverShown) {
    make();
    holdStaging();
    const auto held = textItem("hold");
    ASSERT_TRUE(store->append(held));
    main->runUntilIdle();
    std::optional<bool> removed;
    store->remove({held.id()}, [&](bool saved) { removed = saved; });
    main->runUntilIdle();
    EXPECT_FALSE(removed.has_value()) << "the removal waits for the capture it cancelled";
    releaseStaging();
    ASSERT_TRUE(store->append(textItem("after")));
    main->runUntilIdle();
    ASSERT_TRUE(removed.has_value() && store->items().value().size() == 1);
    // The cancelled capture leaves nothing unsaved behind, so the removal still reports success.
    EXPECT_TRUE(*removed);
    EXPECT_EQ(previews(), std::vector<std::string>{"after"});
}

TEST_F(BackgroundHistoryStoreTest, FlushGivesUpAfterTheDrainTimeoutAndTheCaptureStillLands) {
    make();
    holdStaging();
    ASSERT_TRUE(store->append(textItem("hold")));
    main->runUntilIdle();
    std::vector<bool> first, second;
    store->flush([&](bool saved) { first.push_back(saved); });
    // The first flush has now waited 4.9 of its 5 seconds. The second one starts its own 5 seconds
    // here, so the next 0.1 seconds end the first wait alone.
    main->advance(4.9s);
    store->flush([&](bool saved) { second.push_back(saved); });
    main->runUntilIdle();
    EXPECT_TRUE(first.empty());

    main->advance(0.1s);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, std::vector<bool>{false});
    ASSERT_TRUE(store->issue().value());
    EXPECT_EQ(store->issue().value()->message, busyText("capturePending"));
    EXPECT_TRUE(second.empty());

    releaseStaging();
    main->runUntilIdle();
    ASSERT_TRUE(!second.empty() && store->items().value().size() == 1);
    // The time-out ended the first wait but not the capture, which lands once staging goes on and
    // lets the second flush succeed.
    EXPECT_EQ(second, std::vector<bool>{true});
    // Passes the moment at which the second flush would have timed out, to show that a finished
    // wait is not answered again.
    main->advance(10s);
    main->runUntilIdle();
    EXPECT_EQ(first.size() + second.size(), 2u);
}

TEST_F(BackgroundHistoryStoreTest, TwoFlushesBothRunOnceWhenTheLastCaptureFinishes) {
    make();
    holdStaging();
    ASSERT_TRUE(store->append(textItem("hold")));
    ASSERT_TRUE(store->append(textItem("queued")));
    int firstCalls = 0, secondCalls = 0;
    // A successful call adds 1 and a failed one 100, so a final count of 1 proves exactly one
    // call, and that it succeeded.
    store->flush([&](bool saved) { firstCalls += saved ? 1 : 100; });
    store->flush([&](bool saved) { secondCalls += saved ? 1 : 100; });
    main->runUntilIdle();
    EXPECT_EQ(firstCalls + secondCalls, 0);
    releaseStaging();
    main->runUntilIdle();
    ASSERT_TRUE(firstCalls > 0 && secondCalls > 0);
    EXPECT_EQ(previews(), (std::vector<std::string>{"queued", "hold"}));
    // Goes beyond the 5 seconds of both waits, so a time-out left behind would show up as an extra
    // 100.
    main->advance(10s);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
}

TEST_F(BackgroundHistoryStoreTest, SearchResolveAndCloseReleaseTheHistory) {
    make();
    const auto item = textItem("Needle in the hay");
    ASSERT_TRUE(store->append(item));
    ASSERT_TRUE(store->append(textItem("other")));
    main->runUntilIdle();
    ASSERT_TRUE(store->items().value().size() == 2);
    std::optional<std::set<Uuid>> found;
    // The spaces around the word and its small first letter must not keep it from matching
    // "Needle".
    store->searchText(" needle ", std::make_shared<CancellationFlag>(), [&](std::set<Uuid> ids) { found = ids; });
    std::optional<Result<ClipboardItem>> resolved;
    store->resolve(item.id(), false, [&](Result<ClipboardItem> result) { resolved = std::move(result); });
    std::optional<Result<ClipboardItem>> missing;
    store->resolve(Uuid::random(), false, [&](Result<ClipboardItem> result) { missing = std::move(result); });
    std::optional<bool> closed;
    // Queued after the search and both lookups, so those still run on an open store.
    store->close([&](bool done) { closed = done; });
    main->runUntilIdle();
    ASSERT_TRUE(found && resolved && missing && closed);
    EXPECT_EQ(*found, std::set<Uuid>{item.id()});
    ASSERT_TRUE(*resolved);
    EXPECT_EQ((*resolved)->text(), "Needle in the hay");
    EXPECT_FALSE(*missing);
    EXPECT_TRUE(*closed);
    // The lock is free: another store takes the history over.
    store.reset();
    make();
    main->runUntilIdle();
    // The second store has staged nothing itself, so both entries come from what the first one
    // saved.
    ASSERT_TRUE(store->items().value().size() == 2);
    EXPECT_FALSE(store->isLoadBlocked().value());
}

TEST_F(BackgroundHistoryStoreTest, PicturesFollowThePublishedHistory) {
    const auto imaging = std::make_shared<RecordingImaging>();
    make(100, 1'000'000, imaging);
    ASSERT_NE(store->previews(), nullptr);
    main->runUntilIdle();
    ASSERT_TRUE(!store->isLoading().value());
    const ClipboardItem image(Uuid::random(), Date::now(),
                              {ClipboardItem::Content{{{std::string(ClipboardItem::pngType), bytesOf("png bytes")}}}},
                              false);
    ASSERT_TRUE(store->append(image));
    main->runUntilIdle();
    ASSERT_TRUE(store->items().value().size() == 1);
    const HistoryEntry entry = store->items().value().front();

    HistoryPreviewCache::Picture picture;
    bool answered = false;
    store->previews()->request(entry, [&](HistoryPreviewCache::Picture made) {
        picture = std::move(made);
        answered = true;
    });
    main->runUntilIdle();
    ASSERT_TRUE(answered);
    ASSERT_NE(picture, nullptr);
    // The 320 × 80 bitmap is expected at half its size, 160 × 40, which keeps its shape of 4 to 1.
    EXPECT_EQ(picture->bitmap.width, 160);
    EXPECT_EQ(picture->bitmap.height, 40);
    // One entry means one decoding, and its text shows that the stored bytes were used and not a
    // file path.
    EXPECT_EQ(imaging->decoded(), std::vector<std::string>{"png bytes"});
    EXPECT_EQ(store->previews()->image(entry.id), picture);

    // Once the entry leaves the history, its picture goes with the next publication.
    store->remove(entry.id);
    main->runUntilIdle();
    ASSERT_TRUE(store->items().value().empty());
    EXPECT_EQ(store->previews()->image(entry.id), nullptr);
}

}  // namespace
}  // namespace corvale
