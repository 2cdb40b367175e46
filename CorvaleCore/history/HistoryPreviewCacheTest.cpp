/*
 * Checks the picture cache without real image decoding: the worker's jobs and the posted answers
 * run on one hand-driven queue, and a scripted imaging paints plain bitmaps and logs its calls. A
 * typical test makes an entry live, requests its picture, plays the source by calling a stored
 * answer, runs the queue until idle and looks at what the completions received. Because queued
 * work waits until the test runs it, a removal or destruction can be placed exactly between two
 * steps. The logged calls and the asked ids show whether work was shared, skipped or repeated.
 */
#include "CorvaleCore/history/HistoryPreviewCache.h"

#include "CorvaleCore/history/PreviewDefaults.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;

/// Imaging that paints uniform bitmaps of a size chosen by the test and records what it was asked.
/// Called on the worker queue.
class ScriptedImaging final : public PreviewImaging {
public:
    std::optional<PreviewBitmap> fileIcon(const std::filesystem::path& path, double side) override {
        // The side is cut to a whole number for the log, so 96.0 reads as 96.
        record("icon " + path.string() + " " + std::to_string(static_cast<int>(side)));
        return bitmap();
    }
    std::optional<PreviewBitmap> thumbnail(ByteView data, int maximumPixelSide) override {
        record("bytes " + stringOf(data) + " " + std::to_string(maximumPixelSide));
        return bitmap();
    }
    std::optional<PreviewBitmap> thumbnail(const std::filesystem::path& path, int maximumPixelSide) override {
        record("file " + path.string() + " " + std::to_string(maximumPixelSide));
        return bitmap();
    }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void paint(int width, int height) {
        std::lock_guard lock(mutex_);
        width_ = width;
        height_ = height;
    }
    // A width of 0 makes bitmap() return nothing, which stands for a failed decode.
    void fail() { paint(0, 0); }

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::optional<PreviewBitmap> bitmap() {
        std::lock_guard lock(mutex_);
        if (width_ == 0) return std::nullopt;
        // Four bytes a pixel: the default 400 x 100 gives 160,000 bytes. The cast comes first so
        // that the product is computed as std::size_t.
        return PreviewBitmap{width_, height_, Bytes(static_cast<std::size_t>(width_) * height_ * 4, 0x80)};
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
    int width_ = 400;
    int height_ = 100;
};

/// The main queue, counting the posted tasks that have run, so that a test can tell the worker's
/// answers have arrived.
class CountingMainQueue final : public MainQueue {
public:
    void post(Task task) override {
        // Counted after the task has run, and only for tasks posted through this class; the
        // worker's own jobs go through the runners of manual and are not counted.
        manual.post([this, task = std::move(task)] {
            task();
            ++ran;
        });
    }
    void postAfter(Duration delay, Task task) override { manual.postAfter(delay, std::move(task)); }
    Subscription scheduleRepeating(Duration interval, Task task) override {
        return manual.scheduleRepeating(interval, std::move(task));
    }

    ManualMainQueue manual;
    int ran = 0;
};

HistoryEntry entryOf(ClipboardItem::Kind kind, std::vector<FileUrl> files = {}) {
    HistoryEntry entry;
    entry.id = Uuid::random();
    entry.kind = kind;
    entry.fileURLs = std::move(files);
    return entry;
}

struct HistoryPreviewCacheTest : ::testing::Test {
    std::shared_ptr<CountingMainQueue> queue = std::make_shared<CountingMainQueue>();
    std::shared_ptr<ScriptedImaging> imaging = std::make_shared<ScriptedImaging>();
    /// The ids the source was asked about, and its answers still to give.
    std::vector<Uuid> asked;
    // Tests write this->answers where a local Answers object of the same name hides it.
    std::vector<HistoryPreviewCache::SourceAnswer> answers;
    // Declared after the queue, the imaging and the two lists, which its construction or its
    // source uses; members are destroyed in reverse order, so the fixture lets go of the cache
    // before them.
    std::shared_ptr<HistoryPreviewCache> cache = HistoryPreviewCache::make(
        queue, imaging,
        [this](const Uuid& id, HistoryPreviewCache::SourceAnswer answer) {
            asked.push_back(id);
            answers.push_back(std::move(answer));
        },
        queue->manual.taskRunners());

    /// Lets the worker, which runs on the main queue's schedule, make what it was asked, and checks
    /// that it has handed back `count` pictures in all.
    void waitForWorker(int count) {
        queue->manual.runUntilIdle();
        // The counter is not reset, so a test that waits twice passes the running total: 1, then
        // 2.
        ASSERT_GE(queue->ran, count);
    }

    /// A new image entry, made live.
    HistoryEntry liveImage() {
        HistoryEntry entry = entryOf(ClipboardItem::Kind::image);
        // retainOnly() replaces the whole set, so the ids made live earlier are passed again to
        // keep their pictures.
        live.insert(entry.id);
        cache->retainOnly(live);
        return entry;
    }

    std::unordered_set<Uuid> live;
};

/// Collects what completions receive, in the order they are called.
struct Answers {
    std::vector<std::pair<int, HistoryPreviewCache::Picture>> received;
    // The completion points back at this object, and the fixture's cache outlives a test's locals,
    // so requests have to be answered before the test ends.
    HistoryPreviewCache::Completion completion(int label) {
        return
            [this, label](HistoryPreviewCache::Picture picture) { received.emplace_back(label, std::move(picture)); };
    }
};

TEST_F(HistoryPreviewCacheTest, AnEntryThatIsNotLiveGetsNothingAtOnce) {
    const HistoryEntry image = liveImage();
    Answers answers;
    cache->request(image, answers.completion(1));
    // The source has been asked but nothing is drawn yet; the test supplies the data itself.
    ASSERT_EQ(this->answers.size(), 1u);
    this->answers.front()(HistoryPreviewSource{bytesOf("png")});
    waitForWorker(1);
    ASSERT_TRUE(cache->image(image.id));

    // Another entry was never live; a picture for it would be available from the same source.
    const HistoryEntry stranger = entryOf(ClipboardItem::Kind::image);
    cache->request(stranger, answers.completion(2));
    ASSERT_EQ(answers.received.size(), 2u);
    EXPECT_EQ(answers.received[1], std::make_pair(2, HistoryPreviewCache::Picture()));
    // The refusal comes before the source is consulted, so the number of asked ids stays at 1.
    EXPECT_EQ(asked.size(), 1u);

    // Leaving the history drops the cached picture, and later requests get nothing.
    cache->retainOnly({});
    EXPECT_FALSE(cache->image(image.id));
    cache->request(image, answers.completion(3));
    ASSERT_EQ(answers.received.size(), 3u);
    EXPECT_FALSE(answers.received[2].second);
    EXPECT_EQ(asked.size(), 1u);
    // One decode in the whole test: neither refused request reached the worker.
    EXPECT_EQ(imaging->calls().size(), 1u);
}

TEST_F(HistoryPreviewCacheTest, RequestsForOneImageShareOneDecodeAndAreAnsweredInOrder) {
    const HistoryEntry image = liveImage();
    Answers answers;
    cache->request(image, answers.completion(1));
    cache->request(image, answers.completion(2));
    // The second request finds the first one waiting and joins it, so the source is asked once.
    ASSERT_EQ(asked, std::vector<Uuid>{image.id});
    this->answers.front()(HistoryPreviewSource{bytesOf("png data")});
    waitForWorker(1);

    ASSERT_EQ(answers.received.size(), 2u);
    EXPECT_EQ(answers.received[0].first, 1);
    EXPECT_EQ(answers.received[1].first, 2);
    ASSERT_TRUE(answers.received[0].second);
    // The pointers are compared, not the pixels: both completions hold the same picture.
    EXPECT_EQ(answers.received[0].second, answers.received[1].second);
    EXPECT_EQ(imaging->calls(), std::vector<std::string>{"bytes png data 160"});

    // A 400 x 100 image becomes 160 x 40 pixels shown at 80 x 20 points.
    const HistoryPreview& picture = *answers.received[0].second;
    EXPECT_EQ(picture.bitmap.width, 160);
    EXPECT_EQ(picture.bitmap.height, 40);
    EXPECT_EQ(picture.displaySize, (PreviewSize{80, 20}));

    // Cached now: the next request is answered at once, without asking anyone.
    EXPECT_EQ(cache->image(image.id), answers.received[0].second);
    cache->request(image, answers.completion(3));
    ASSERT_EQ(answers.received.size(), 3u);
    EXPECT_EQ(answers.received[2].second, answers.received[0].second);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(HistoryPreviewCacheTest, ASmallImageStaysItsSizeAndIsShownEnlarged) {
    imaging->paint(10, 10);
    const HistoryEntry image = liveImage();
    Answers answers;
    cache->request(image, answers.completion(1));
    this->answers.front()(HistoryPreviewSource{std::filesystem::path("/payloads/F/0-0.bin")});
    waitForWorker(1);
    ASSERT_EQ(answers.received.size(), 1u);
    ASSERT_TRUE(answers.received[0].second);
    EXPECT_EQ(answers.received[0].second->bitmap.width, 10);
    EXPECT_EQ(answers.received[0].second->bitmap.height, 10);
    // 10 x 10 enlarged 4.8 times gives 48 x 48 points, while the bitmap keeps its own pixels.
    EXPECT_EQ(answers.received[0].second->displaySize, (PreviewSize{48, 48}));
    // A path as content selects the thumbnail overload that takes a file; the scripted imaging
    // only logs it, so the file need not exist.
    EXPECT_EQ(imaging->calls(), std::vector<std::string>{"file /payloads/F/0-0.bin 160"});
}

TEST_F(HistoryPreviewCacheTest, AnEntryRemovedWhileItsPictureIsMadeGetsNothingAndNothingIsCached) {
    const HistoryEntry image = liveImage();
    Answers answers;
    cache->request(image, answers.completion(1));
    this->answers.front()(HistoryPreviewSource{bytesOf("png")});
    // The worker's job is queued but has not run, so the entry leaves in the middle of the work
    // and its request is answered here.
    cache->retainOnly({});
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_FALSE(answers.received[0].second);

    waitForWorker(1);
    EXPECT_EQ(answers.received.size(), 1u);  // exactly once
    // Making the entry live again drops nothing from the cache, so a picture kept by mistake would
    // be found below.
    cache->retainOnly({image.id});
    EXPECT_FALSE(cache->image(image.id));
}

TEST_F(HistoryPreviewCacheTest, ASourceAnswerForAnEntryNoLongerLiveIsIgnored) {
    const HistoryEntry image = liveImage();
    Answers answers;
    cache->request(image, answers.completion(1));
    cache->retainOnly({});
    // Here the entry left before the source answered, so no job is queued at all; in the test
    // above it left afterwards.
    this->answers.front()(HistoryPreviewSource{bytesOf("png")});
    queue->manual.runUntilIdle();
    EXPECT_TRUE(imaging->calls().empty());
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_FALSE(answers.received[0].second);
}

TEST_F(HistoryPreviewCacheTest, TextAndOtherEntriesAndImagesWithoutDataGetNothingAtOnce) {
    Answers answers;
    HistoryEntry text = entryOf(ClipboardItem::Kind::text);
    HistoryEntry other = entryOf(ClipboardItem::Kind::other);
    cache->retainOnly({text.id, other.id});
    cache->request(text, answers.completion(1));
    cache->request(other, answers.completion(2));
    ASSERT_EQ(answers.received.size(), 2u);
    EXPECT_FALSE(answers.received[0].second);
    EXPECT_FALSE(answers.received[1].second);
    EXPECT_TRUE(asked.empty());

    const HistoryEntry image = liveImage();
    cache->request(image, answers.completion(3));
    // An answer without data ends the request inside this call, with no trip through the worker.
    this->answers.front()(std::nullopt);
    ASSERT_EQ(answers.received.size(), 3u);
    EXPECT_FALSE(answers.received[2].second);
    EXPECT_TRUE(imaging->calls().empty());
    // An empty schedule shows that neither a worker job nor a posted answer is left over.
    EXPECT_EQ(queue->manual.scheduledCount(), 0u);
}

TEST_F(HistoryPreviewCacheTest, AFileEntryShowsTheIconOfItsFirstFile) {
    // Larger than the 160 pixels allowed, so the picture has to be reduced even though an icon of
    // side 96 was asked for.
    imaging->paint(192, 192);
    HistoryEntry files = entryOf(ClipboardItem::Kind::other,
                                 {*FileUrl::fromPath("/home/user/report.pdf"), *FileUrl::fromPath("/home/user/b.txt")});
    cache->retainOnly({files.id});
    Answers answers;
    cache->request(files, answers.completion(1));
    waitForWorker(1);
    ASSERT_EQ(answers.received.size(), 1u);
    ASSERT_TRUE(answers.received[0].second);
    EXPECT_EQ(answers.received[0].second->bitmap.width, 160);
    EXPECT_EQ(answers.received[0].second->displaySize, (PreviewSize{48, 48}));
    // Only the first path is looked up, and the entry's kind, other, does not stand in the way.
    EXPECT_EQ(imaging->calls(), std::vector<std::string>{"icon /home/user/report.pdf 96"});
    EXPECT_TRUE(asked.empty());
}

TEST_F(HistoryPreviewCacheTest, AFailedAttemptIsNotRemembered) {
    imaging->fail();
    const HistoryEntry image = liveImage();
    Answers answers;
    cache->request(image, answers.completion(1));
    this->answers.back()(HistoryPreviewSource{bytesOf("broken")});
    // A failure is posted back just as a picture is, so it counts as a task that ran.
    waitForWorker(1);
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_FALSE(answers.received[0].second);
    EXPECT_FALSE(cache->image(image.id));

    imaging->paint(20, 20);
    cache->request(image, answers.completion(2));
    // The failed attempt left neither a cached picture nor a waiting list, so the source is asked
    // a second time.
    ASSERT_EQ(asked.size(), 2u);
    this->answers.back()(HistoryPreviewSource{bytesOf("fixed")});
    waitForWorker(2);
    ASSERT_EQ(answers.received.size(), 2u);
    EXPECT_TRUE(answers.received[1].second);
}

TEST_F(HistoryPreviewCacheTest, TheCostLimitKeepsAtMostEightyOnePictures) {
    imaging->paint(4, 4);  // small pictures are charged the largest picture's cost all the same
    std::vector<HistoryEntry> images;
    for (int index = 0; index < 100; ++index)
        images.push_back(liveImage());
    Answers answers;
    for (std::size_t index = 0; index < images.size(); ++index) {
        cache->request(images[index], answers.completion(static_cast<int>(index)));
        // Each request in this loop is for a new entry, so the last stored answer is the one it
        // has just added.
        this->answers.back()(HistoryPreviewSource{bytesOf("png")});
    }
    waitForWorker(100);
    ASSERT_EQ(answers.received.size(), 100u);
    int cached = 0;
    for (const HistoryEntry& image : images)
        cached += cache->image(image.id) != nullptr;
    // With equal charges the limit holds 81 pictures, so 19 of the 100 have been dropped.
    EXPECT_EQ(cached, 81);
    EXPECT_TRUE(cache->image(images.back().id));  // the newest pictures stay
}

TEST_F(HistoryPreviewCacheTest, ACacheThatGoesAwayAnswersItsWaitingRequestsAndIgnoresLateAnswers) {
    const HistoryEntry image = liveImage();
    Answers answers;
    cache->request(image, answers.completion(1));
    cache->request(image, answers.completion(2));
    // The fixture holds the only strong reference and the stored answers refer to the cache
    // weakly, so its destructor runs here and answers both requests.
    cache.reset();
    ASSERT_EQ(answers.received.size(), 2u);
    EXPECT_FALSE(answers.received[0].second);
    EXPECT_FALSE(answers.received[1].second);
    // The stored answer outlives the cache and finds it gone, so no drawing is started.
    this->answers.front()(HistoryPreviewSource{bytesOf("png")});
    queue->manual.runUntilIdle();
    EXPECT_TRUE(imaging->calls().empty());
}

}  // namespace
}  // namespace corvale
