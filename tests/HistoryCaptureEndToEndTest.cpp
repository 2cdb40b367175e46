// The road of a copy without a display: items written to a file-backed pasteboard by this process
// travel through the clipboard monitor, the real capture helper, the background history store and
// SQLite, and another process finds the same history after a restart.

#include "CorvaleCore/capture/ApplicationActivity.h"
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/Base64.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileTrees.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/ScriptedWorkspace.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace corvale {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Two ways of reaching the history store are tried here. The fixture joins a clipboard monitor to
// a store on one manually driven main queue: the monitor's callbacks feed the store, and a test
// waits on what the store publishes before it makes the next copy. Once the store is closed, a
// separate process lists the same folder and its output is compared with the entries held before.
// The start-up test has no monitor and builds a store per case, which reads the board by itself
// while it loads.
constexpr Duration pollInterval{0.5};
const std::string secret = "hunter2-only-in-memory-7Q4Z";

// A representation that is refused fails the test but does not stop it, as ASSERT macros cannot be
// used in a function that returns a value.
NewPasteboardItem itemWith(std::initializer_list<std::pair<std::string, std::string>> representations) {
    NewPasteboardItem item;
    for (const auto& [type, data] : representations)
        EXPECT_TRUE(item.setData(bytesOf(data), type));
    return item;
}

class HistoryCaptureEndToEndTest : public ::testing::Test {
protected:
    // The store is made before the monitor because the monitor's callbacks use it, and the
    // callbacks are all set before the monitor starts.
    void SetUp() override {
        auto opened = openPasteboard("file:" + (directory / "board").string());
        ASSERT_TRUE(opened) << opened.error().message;
        board = *opened;

        BackgroundHistoryStore::Configuration configuration;
        configuration.store.directory = history;
        configuration.store.maxItems = 100;
        configuration.store.maxStorageBytes = 10'000'000;
        configuration.store.persistSensitiveContent = false;
        store = BackgroundHistoryStore::make(main, std::move(configuration));

        auto made = ClipboardMonitor::make(
            main, pollInterval, board->name(), ClipboardCaptureProcess::make(),
            [workspace = workspace] { return sampleApplicationActivity(*workspace); }, workspace);
        ASSERT_TRUE(made) << made.error().message;
        monitor = *made;
        // The helper reads concealed contents too, so that the store's own rule is what keeps
        // them off the disk.
        monitor->setIncludeSensitiveContent(true);
        monitor->setOnClipboardChange([this](const std::optional<std::string>& origin, std::int64_t count) {
            store->clipboardDidChange(origin, count);
        });
        monitor->setOnCaptureFailure([this](const std::string& message) { store->reportCaptureFailure(message); });
        // The count rises for a sensitive item because nothing in the store's entries would show
        // that it arrived.
        monitor->setOnNewContent([this](const std::optional<ClipboardItem>& item) {
            if (!item) return;
            if (item->isSensitive()) ++sensitiveDelivered;
            store->append(*item);
        });
        monitor->start();
    }

    void TearDown() override { monitor->stop(); }

    /// Lets the monitor poll, in virtual time, until `condition` holds.
    bool pollUntil(const std::function<bool()>& condition) {
        // Each round first lets queued work run, then moves the virtual clock by one interval so
        // that the next poll falls due. After 100 rounds, 100 × 0.5 = 50 of virtual time, it gives
        // up and returns false.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (main->runUntil(condition, 100ms)) return true;
            main->advance(pollInterval);
        }
        return false;
    }

    std::size_t itemCount() { return store->items().value().size(); }

    // Declared first, so that it is destroyed after the store and the monitor that work inside it;
    // the history path below is also built from it.
    testing::TemporaryDirectory directory;
    fs::path history = directory / "history";
    std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
    std::shared_ptr<testing::ScriptedWorkspace> workspace = std::make_shared<testing::ScriptedWorkspace>();
    std::shared_ptr<Pasteboard> board;
    std::shared_ptr<BackgroundHistoryStore> store;
    std::shared_ptr<ClipboardMonitor> monitor;
    int sensitiveDelivered = 0;
};

TEST_F(HistoryCaptureEndToEndTest, CopiesSurviveARestartAndASecretNeverReachesTheDisk) {
    ASSERT_TRUE(pollUntil([&] { return !store->isLoading().value(); }));
    // 305 bytes, long enough to be kept in a payload file, which the last check of this test
    // depends on.
    const std::string longText = "long " + std::string(300, 'L');

    ASSERT_TRUE(testing::writeAndWait(
        *board, {itemWith({{"public.utf8-plain-text", "first copy"}, {"public.html", "<b>first copy</b>"}})}));
    // A new write replaces what the board holds, so each copy must be seen to arrive before the
    // next is made.
    ASSERT_TRUE(pollUntil([&] { return itemCount() == 1; }));

    ASSERT_TRUE(
        testing::writeAndWait(*board, {itemWith({{"public.utf8-plain-text", secret},
                                                 {std::string(ClipboardItem::concealedPasteboardType), "secret"}})}));
    // The entry count stays at 1 for the secret, so the wait is on its delivery instead.
    ASSERT_TRUE(pollUntil([&] { return sensitiveDelivered == 1; }));

    // One write with two items adds a single entry, made from the first item: the count goes from
    // 1 to 2 and the long text is what gets listed.
    ASSERT_TRUE(testing::writeAndWait(*board, {itemWith({{"public.utf8-plain-text", longText}}),
                                               itemWith({{"public.utf8-plain-text", "second item"}})}));
    ASSERT_TRUE(pollUntil([&] { return itemCount() == 2; }));

    // Empty until the callback runs, which tells a flush still under way from one that reported
    // false.
    std::optional<bool> flushed;
    store->flush([&](bool saved) { flushed = saved; });
    ASSERT_TRUE(pollUntil([&] { return flushed.has_value(); }));
    EXPECT_TRUE(*flushed);
    EXPECT_FALSE(store->issue().value()) << store->issue().value()->message;

    const auto entries = store->items().value();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].preview, "first copy");
    EXPECT_FALSE(entries[0].isSensitive || entries[1].isSensitive);
    // One line per entry, newest first, such as the id followed by "text Zmlyc3QgY29weQ==" for
    // "first copy". Matching ids show that the same entries were loaded again, not merely equal
    // texts.
    std::ostringstream expected;
    for (const auto& [entry, text] :
         {std::pair{entries[0], longText}, std::pair{entries[1], std::string("first copy")}})
        expected << entry.id.string() << " text " << base64Encode(bytesOf(text)) << "\n";
    expected << "closed\n";

    std::optional<bool> closed;
    store->close([&](bool done) { closed = done; });
    // The store must have finished closing before the other process opens the same folder.
    ASSERT_TRUE(pollUntil([&] { return closed.has_value(); }));
    ASSERT_TRUE(*closed);

    const auto restarted = testing::runToEnd(CORVALE_HISTORY_PEER, {"list", history.string()});
    EXPECT_EQ(restarted.exitStatus, 0);
    EXPECT_EQ(restarted.output, expected.str());

    // Without a database in place, finding no secret below would prove nothing.
    ASSERT_TRUE(fs::exists(history / "Storage" / "history.sqlite"));
    EXPECT_EQ(testing::filesContaining(history, secret), std::vector<std::string>{});
    // The scan does see what was stored: the long text lives in a payload file.
    EXPECT_FALSE(testing::filesContaining(history, longText).empty());
}

/// At start-up the store asks the helper whose contents the clipboard holds: an item of this
/// application whose clipboard leases are unknown (no leases file in a history being set up)
/// keeps the history from loading, so that nothing the clipboard may refer to is cleaned away.
TEST(HistoryStartUpTest, TheClipboardReadAtStartUpDecidesTheLease) {
    testing::TemporaryDirectory directory;
    auto opened = openPasteboard("file:" + (directory / "board").string());
    ASSERT_TRUE(opened) << opened.error().message;
    const auto board = *opened;
    struct Case {
        std::string origin;
        bool loadBlocked;
    };
    for (const auto& [origin, loadBlocked] : {Case{"", false}, Case{Uuid::random().string(), true}}) {
        NewPasteboardItem item = itemWith({{"public.utf8-plain-text", "on the clipboard"}});
        if (!origin.empty()) {
            ASSERT_TRUE(item.setData(bytesOf(origin), ClipboardItem::originPasteboardType));
        }
        ASSERT_TRUE(testing::writeAndWait(*board, {item}));

        auto main = std::make_shared<ManualMainQueue>();
        BackgroundHistoryStore::Configuration configuration;
        // The origin is part of the folder name, so each case sets up a fresh history of its own.
        configuration.store.directory = directory / ("history" + origin);
        configuration.store.maxStorageBytes = 1'000'000;
        configuration.initialClipboard = board->name();
        auto store = BackgroundHistoryStore::make(main, std::move(configuration));
        // Loading ends in both cases, also when it is blocked, so the outcome is read only after
        // this wait.
        ASSERT_TRUE(main->runUntil([&] { return !store->isLoading().value(); }, 30s));
        EXPECT_EQ(store->isLoadBlocked().value(), loadBlocked) << origin;
    }
}

}  // namespace
}  // namespace corvale
