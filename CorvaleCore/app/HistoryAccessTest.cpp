/*
 * Exercises the access that scripts and launchers get to the history, from the request down to a
 * real store in a temporary folder. The store, the access and their task runners share one
 * manually driven main queue, so queued work proceeds only when a test runs that queue. Tests
 * mostly fill the store through `keep`, send a request through `answer`, which runs the queue and
 * insists on exactly one completion, and then check the value or the refusal's domain. The
 * clipboard lives in memory and the restore controller only records, so what reached them can be
 * read back directly.
 */
#include "CorvaleCore/app/HistoryAccess.h"

#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/platform/MemoryPasteboard.h"
#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/settings/PreferencesFile.h"
#include "tests/support/FileTrees.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

namespace corvale {
namespace {

using namespace std::chrono_literals;

/// A restore controller that records what it was asked and answers at once.
class RecordingRestorer final : public RestoreControlling {
public:
    // Only `restoreOnRequest` records and replies. A request sent through one of these would leave
    // `requests` short and its completion uncalled, which `answer` reports.
    void start() override {}
    void stop() override {}
    void cancelPending() override {}
    void restore(const HistoryEntry&, std::shared_ptr<RunningApplication>, bool, std::optional<Uuid>) override {}
    void pastePreviousItem() override {}
    // Keeps just the id and the paste flag, which the tests compare. `answer` is read at the time
    // of the call, so a test can change the outcome between two requests.
    void restoreOnRequest(const HistoryEntry& entry, bool paste, Reply reply) override {
        requests.emplace_back(entry.id, paste);
        reply(answer);
    }

    // In the order of the calls; a request that the access refuses itself must leave nothing here.
    std::vector<std::pair<Uuid, bool>> requests;
    // As constructed it is a success, which the restores rely on until a test sets a failure.
    Result<void> answer;
};

// Each element of `contents` is one part of the copy with its own representations: a page is one
// part with two types, two files are two parts with one type each. The id is random, so items with
// equal contents still have different ids.
ClipboardItem itemWith(std::vector<ClipboardItem::Content> contents) {
    return ClipboardItem(Uuid::random(), Date::now(), std::move(contents), false);
}

ClipboardItem textItem(const std::string& text) {
    return itemWith({{{{std::string(ClipboardItem::utf8TextType), bytesOf(text)}}}});
}

// Looks the English text up by its key, so that a test names the message it expects instead of
// repeating its wording.
std::string english(std::string_view key) { return testing::englishText("HistoryAccessIntl", key); }

/// The access over a real history in a temporary folder, with its queues on the manual clock, a
/// memory clipboard and a recording restore controller.
class HistoryAccessTest : public ::testing::Test {
protected:
    // The store comes first because the access takes it in three roles: as the published history,
    // for the commands and as the source of items to restore. The queue is not run here, so a test
    // starts with the history still unloaded and can ask before the load.
    void SetUp() override {
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.directory = folder / "history";
        configuration.store.maxItems = 100;
        configuration.store.maxStorageBytes = 10'000'000;
        configuration.runners = queue->taskRunners();
        store = BackgroundHistoryStore::make(queue, std::move(configuration));
        // The callbacks capture the fixture and count their calls. `showPreferences` stays null so
        // that one window is missing while the two others can be opened.
        access = HistoryAccess::make({
            .mainQueue = queue,
            .history = store,
            .commands = store,
            .items = store,
            .restorer = restorer,
            .settings = settings,
            .pasteboard = pasteboard,
            .showQuickMenu = [this] { ++quickMenus; },
            .showHistory = [this] { ++historyWindows; },
            .showPreferences = nullptr,
            .runners = queue->taskRunners(),
        });
    }

    /// Keeps `items`, oldest first, and returns their ids, newest first.
    std::vector<std::string> keep(const std::vector<ClipboardItem>& items) {
        std::vector<std::string> ids;
        for (const ClipboardItem& item : items) {
            EXPECT_TRUE(store->append(item));
            // Inserting at the front turns the oldest-first appends into the order of the listing:
            // for "one", "two", "three", `ids[0]` belongs to "three" and `ids[2]` to "one".
            ids.insert(ids.begin(), item.id().string());
        }
        // Finishes the store's queued work, so that the entries are published when `keep` returns.
        // A test that counts changes directly after `keep` depends on this.
        queue->runUntilIdle();
        return ids;
    }

    /// Runs `call` with a completion and the queue, and gives what the completion received.
    template <typename Value>
    Result<Value> answer(const std::function<void(HistoryAccess::Completion<Value>)>& call) {
        // Stays empty until the completion runs, which keeps a missing answer apart from an
        // answered failure.
        std::optional<Result<Value>> answered;
        int calls = 0;
        // The completion refers to locals of this function, so it has to run before the function
        // returns; running the queue until it is idle gives it the chance.
        call([&](Result<Value> result) {
            answered = std::move(result);
            ++calls;
        });
        queue->runUntilIdle();
        // Catches a completion that is never called as well as one called twice, where the second
        // result would otherwise silently replace the first.
        EXPECT_EQ(calls, 1);
        // A missing answer becomes an ordinary failure, so the test goes on to its own checks
        // instead of reading an empty optional.
        return answered.value_or(fail(corvaleError("Test", "no answer")));
    }

    // Puts each string into a memory file and passes its descriptor, because the access takes data
    // to add as descriptors to read to their end.
    Result<void> add(std::vector<std::pair<std::string, std::string>> data) {
        std::vector<std::pair<std::string, FileDescriptor>> sources;
        for (const auto& [type, bytes] : data) {
            auto file = sealedMemoryFile(byteViewOf(bytes), "added");
            EXPECT_TRUE(file);
            sources.emplace_back(type, *std::move(file));
        }
        // A `std::function` needs a copyable callable, so the lambda refers to `sources` and moves
        // out of it only when it runs. That works because `answer` calls it once, while `sources`
        // is still alive.
        return answer<void>([&](auto completion) { access->add(std::move(sources), completion); });
    }

    // The order of these members matters: `settings` opens its file inside `folder`, and
    // destruction runs in reverse, so the fixture lets go of the access before the store, and the
    // folder goes last.
    testing::TemporaryDirectory folder;
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<SettingsStore> settings = SettingsStore::make(PreferencesFile::open(folder / "preferences.json"));
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>("memory:history-access");
    std::shared_ptr<RecordingRestorer> restorer = std::make_shared<RecordingRestorer>();
    std::shared_ptr<BackgroundHistoryStore> store;
    std::shared_ptr<HistoryAccess> access;
    int quickMenus = 0;
    int historyWindows = 0;
};

TEST_F(HistoryAccessTest, TheHistoryIsListedPageByPageNewestFirstOnceItHasLoaded) {
    // Asked before the history has loaded: answered once it has.
    const auto early = answer<HistoryAccess::Page>([&](auto completion) { access->list(0, 10, completion); });
    ASSERT_TRUE(early);
    EXPECT_EQ(early->total, 0u);

    const auto ids = keep({textItem("one"), textItem("two"), textItem("three"), textItem("four"), textItem("five")});
    // Of five entries, offset 0 and limit 2 give "five" and "four", while `total` stays 5: it
    // counts the history, not the page.
    const auto first = answer<HistoryAccess::Page>([&](auto completion) { access->list(0, 2, completion); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->total, 5u);
    ASSERT_EQ(first->entries.size(), 2u);
    EXPECT_EQ(first->entries[0].id, ids[0]);
    EXPECT_EQ(first->entries[0].preview, "five");
    EXPECT_EQ(first->entries[1].preview, "four");
    // Offset 4 is the oldest of the five, so even the largest limit allowed yields a single entry.
    const auto last = answer<HistoryAccess::Page>([&](auto completion) { access->list(4, 1000, completion); });
    ASSERT_TRUE(last);
    ASSERT_EQ(last->entries.size(), 1u);
    EXPECT_EQ(last->entries[0].preview, "one");
    // An offset past the end is answered with an empty page and is no refusal.
    const auto beyond = answer<HistoryAccess::Page>([&](auto completion) { access->list(9, 1, completion); });
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(beyond->entries.empty());
    // The whole listing in one piece, as the command prints it.
    const auto lines = answer<std::string>(
        [&](auto completion) { access->listing(std::nullopt, HistoryAccess::ListingFormat::lines, completion); });
    ASSERT_TRUE(lines);
    // Five entries make five line breaks, because breaks inside a preview are turned into blanks
    // before the line is written.
    EXPECT_EQ(std::count(lines->begin(), lines->end(), '\n'), 5);
    EXPECT_TRUE(lines->starts_with(listLine(first->entries[0]) + listLine(first->entries[1])));
    const auto json = answer<std::string>(
        [&](auto completion) { access->listing(2, HistoryAccess::ListingFormat::json, completion); });
    ASSERT_TRUE(json);
    // The limit of 2 keeps the two newest, so the document must equal the one built from the
    // entries of the first page.
    EXPECT_EQ(*json, *listJson({first->entries[0], first->entries[1]}));
    // 0 and 1001 lie just outside the range of 1 to 1000; both are refused rather than moved to
    // the nearest limit.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1001}}) {
        const auto refused = answer<HistoryAccess::Page>([&](auto completion) { access->list(0, limit, completion); });
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().domain, HistoryAccessErrors::invalidArgument);
    }
}

TEST_F(HistoryAccessTest, AnEntrysDataIsHandedOutByTypeAndItsTextWithoutOne) {
    // HTML stands before the text on purpose: asking without a type must then find the text, not
    // simply the first type.
    const ClipboardItem page = itemWith({{{{std::string(ClipboardItem::htmlType), bytesOf("<b>bold</b>")},
                                           {std::string(ClipboardItem::utf8TextType), bytesOf("bold")}}}});
    // Files that exist: the history checks them when it hands an entry out.
    const std::string a = (folder / "a.txt").string(), b = (folder / "b.txt").string();
    testing::writeFile(a, "a");
    testing::writeFile(b, "b");
    // Two parts with one URL each, so that the `text/uri-list` answer has to be joined from both,
    // with a line break after each URL.
    const ClipboardItem files = itemWith({{{{std::string(fileURLPasteboardType), bytesOf("file://" + a)}}},
                                          {{{std::string(fileURLPasteboardType), bytesOf("file://" + b)}}}});
    const ClipboardItem picture = itemWith({{{{std::string(ClipboardItem::pngType), bytesOf("png bytes")}}}});
    // Newest first: `ids[0]` is the picture, `ids[1]` the files and `ids[2]` the page.
    const auto ids = keep({page, files, picture});
    struct Case {
        std::string id;
        std::string type;
        std::optional<HistoryAccess::Data> expected;
        std::string_view refusal;
    };
    // MIME and stored types lead to the same data, and the answer names the MIME type:
    // `public.html` comes back as `text/html`, and a charset parameter is dropped. The picture has
    // no text, so an empty type gives its first type. Refused alike are a type the entry lacks, a
    // marker type and a malformed one; an id that cannot be parsed counts as an unknown entry.
    const Case cases[] = {
        {ids[2], "", HistoryAccess::Data{"text/plain", bytesOf("bold")}, {}},
        {ids[2], "text/html", HistoryAccess::Data{"text/html", bytesOf("<b>bold</b>")}, {}},
        {ids[2], "public.html", HistoryAccess::Data{"text/html", bytesOf("<b>bold</b>")}, {}},
        {ids[2], "text/plain;charset=utf-8", HistoryAccess::Data{"text/plain", bytesOf("bold")}, {}},
        {ids[0], "", HistoryAccess::Data{"image/png", bytesOf("png bytes")}, {}},
        {ids[1],
         "text/uri-list",
         HistoryAccess::Data{"text/uri-list", bytesOf("file://" + a + "\r\nfile://" + b + "\r\n")},
         {}},
        {ids[2], "image/png", std::nullopt, HistoryAccessErrors::unknownType},
        {ids[2], "org.corvale.Corvale.clipboard-origin", std::nullopt, HistoryAccessErrors::unknownType},
        {ids[2], "no type", std::nullopt, HistoryAccessErrors::unknownType},
        {Uuid::random().string(), "", std::nullopt, HistoryAccessErrors::unknownEntry},
        {"not an id", "", std::nullopt, HistoryAccessErrors::unknownEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.type);
        const auto data = answer<HistoryAccess::Data>([&](auto completion) { access->data(c.id, c.type, completion); });
        if (c.expected) {
            // The streamed part is evaluated only when the assertion fails, so the error is not
            // read from a successful result.
            ASSERT_TRUE(data) << data.error().description();
            EXPECT_EQ(*data, *c.expected);
        } else {
            ASSERT_FALSE(data);
            EXPECT_EQ(data.error().domain, c.refusal);
        }
    }
}

TEST_F(HistoryAccessTest, ASearchListsTheEntriesWhoseTextContainsIt) {
    const auto ids = keep({textItem("a needle here"), textItem("only hay"), textItem("Needle again")});
    const auto found = answer<std::vector<ListedEntry>>(
        [&](auto completion) { access->search("needle", std::make_shared<CancellationFlag>(), completion); });
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    // The search ignores case: `ids[0]` is "Needle again" and `ids[2]` "a needle here", with the
    // newer one first.
    EXPECT_EQ((*found)[0].id, ids[0]);
    EXPECT_EQ((*found)[1].id, ids[2]);
    // An empty text is refused instead of matching every entry.
    const auto nothing = answer<std::vector<ListedEntry>>(
        [&](auto completion) { access->search("", std::make_shared<CancellationFlag>(), completion); });
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().domain, HistoryAccessErrors::invalidArgument);
}

TEST_F(HistoryAccessTest, ARestoreGoesToTheControllerAndAPasteOnlyWhileImmediatePasteIsOn) {
    const auto ids = keep({textItem("kept")});
    EXPECT_TRUE(answer<void>([&](auto completion) { access->restore(ids[0], false, completion); }));
    // Immediate paste is off in fresh settings, so the request is refused although the same entry
    // was restored just before.
    const auto pasteOff = answer<void>([&](auto completion) { access->restore(ids[0], true, completion); });
    ASSERT_FALSE(pasteOff);
    EXPECT_EQ(pasteOff.error().domain, HistoryAccessErrors::notAvailable);
    EXPECT_EQ(pasteOff.error().description(), english("pasteOff"));
    settings->immediatelyPasteFromGlobalMenu().set(true);
    EXPECT_TRUE(answer<void>([&](auto completion) { access->restore(ids[0], true, completion); }));
    // A failure of the controller itself has to reach the caller with its own description.
    restorer->answer = fail(corvaleError("Corvale.Restore", "withdrawn"));
    const auto failed = answer<void>([&](auto completion) { access->restore(ids[0], false, completion); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), "withdrawn");
    const auto unknown = answer<void>([&](auto completion) { access->restore("0", false, completion); });
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().domain, HistoryAccessErrors::unknownEntry);
    const Uuid id = *Uuid::parse(ids[0]);
    // Three of the five requests arrive: the paste asked for while pasting was off and the unknown
    // id are stopped earlier, while the restore that the controller failed is recorded.
    EXPECT_EQ(restorer->requests, (std::vector<std::pair<Uuid, bool>>{{id, false}, {id, true}, {id, false}}));
}

TEST_F(HistoryAccessTest, AddedDataGoesOnTheClipboardWithoutTheOriginMarker) {
    // Runs the start-up work first, so that the change count below is taken from a settled state.
    queue->runUntilIdle();
    const std::int64_t before = pasteboard->changeCount();
    ASSERT_TRUE(add({{"text/plain", "added text"}, {"text/html", "<i>added</i>"}}));
    EXPECT_NE(pasteboard->changeCount(), before);
    const auto items = pasteboard->pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    // The MIME types become stored types in the order given. Comparing the whole list also shows
    // that no origin marker was added.
    EXPECT_EQ(items->front()->types(), (std::vector<std::string>{"public.utf8-plain-text", "public.html"}));
    EXPECT_EQ(items->front()->dataForType("public.utf8-plain-text"), bytesOf("added text"));
    EXPECT_EQ(items->front()->dataForType("public.html"), bytesOf("<i>added</i>"));

    // One representation becomes two items here: the line starting with `#` is skipped and each
    // URL gets an item of its own, so the last one holds `b`.
    ASSERT_TRUE(add({{"text/uri-list", "# files\r\nfile:///tmp/a\r\nfile:///tmp/b\r\n"}}));
    const auto files = pasteboard->pasteboardItems();
    ASSERT_TRUE(files && files->size() == 2);
    EXPECT_EQ(files->back()->dataForType("public.file-url"), bytesOf("file:///tmp/b"));
}

TEST_F(HistoryAccessTest, DataToAddIsCheckedBeforeTheClipboardChanges) {
    settings->maxHistoryStorageMB().set(1);
    queue->runUntilIdle();
    const std::int64_t before = pasteboard->changeCount();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> data;
        std::string_view refusal;
    };
    // With the setting at 1, the limit is 1,000,000 bytes over all representations: 1,000,001 is
    // refused, and so are two of 600,000, though each would fit alone. The two text types differ
    // only in a parameter and name the same type, so they count as one type given twice.
    const Case cases[] = {
        {"no data", {}, HistoryAccessErrors::invalidArgument},
        {"empty", {{"text/plain", ""}}, HistoryAccessErrors::empty},
        {"over the limit of a copy", {{"image/png", std::string(1'000'001, 'p')}}, HistoryAccessErrors::tooLarge},
        {"over the limit together",
         {{"image/png", std::string(600'000, 'p')}, {"image/jpeg", std::string(600'000, 'j')}},
         HistoryAccessErrors::tooLarge},
        {"no type", {{"plain", "text"}}, HistoryAccessErrors::unknownType},
        {"a marker", {{"org.nspasteboard.ConcealedType", "x"}}, HistoryAccessErrors::unknownType},
        {"a type twice",
         {{"text/plain", "a"}, {"text/plain;charset=utf-8", "b"}},
         HistoryAccessErrors::invalidArgument},
        {"text that is no UTF-8", {{"text/plain", "\xFF\xFE"}}, HistoryAccessErrors::invalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto added = add(c.data);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().domain, c.refusal) << added.error().description();
        // `before` is taken once for all cases, so a refusal that still wrote the clipboard fails
        // its own case.
        EXPECT_EQ(pasteboard->changeCount(), before);
    }
    // Comes last because it succeeds and so changes the clipboard.
    EXPECT_TRUE(add({{"image/png", std::string(1'000'000, 'p')}})) << "exactly the limit is taken";
}

TEST_F(HistoryAccessTest, EntriesAreRemovedOnlyWhenEveryIdIsInTheHistoryAndClearingRemovesAll) {
    const auto ids = keep({textItem("one"), textItem("two"), textItem("three")});
    // The valid id comes first, so removing one by one until the bad id turns up would show as a
    // missing entry below.
    const auto refused = answer<void>([&](auto completion) { access->remove({ids[0], "0"}, completion); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, HistoryAccessErrors::unknownEntry);
    EXPECT_EQ(store->items().value().size(), 3u);

    ASSERT_TRUE(answer<void>([&](auto completion) { access->remove({ids[0], ids[2]}, completion); }));
    ASSERT_EQ(store->items().value().size(), 1u);
    EXPECT_EQ(store->items().value()[0].preview, "two");
    ASSERT_TRUE(answer<void>([&](auto completion) { access->clear(completion); }));
    EXPECT_TRUE(store->items().value().empty());
    EXPECT_TRUE(answer<void>([&](auto completion) { access->clear(completion); })) << "nothing left to clear";
}

TEST_F(HistoryAccessTest, ChangesOfTheHistoryAreToldAndTheWindowsOpenWhereThereAreAny) {
    // Loads the history before observing, so that the load is not counted as a change.
    queue->runUntilIdle();
    int changes = 0;
    const Subscription observation = access->observeChanges([&] { ++changes; });
    EXPECT_EQ(changes, 0);
    (void)keep({textItem("new")});
    EXPECT_EQ(changes, 1);

    EXPECT_TRUE(access->showQuickMenu());
    EXPECT_TRUE(access->showHistory());
    // Both requests have succeeded, yet neither window is open: the openers wait for a later turn
    // of the queue, which the next line runs.
    EXPECT_EQ(quickMenus + historyWindows, 0) << "opened once the caller has its answer";
    queue->runUntilIdle();
    const auto preferences = access->showPreferences();
    ASSERT_FALSE(preferences);
    EXPECT_EQ(preferences.error().domain, HistoryAccessErrors::notAvailable);
    EXPECT_EQ(quickMenus, 1);
    EXPECT_EQ(historyWindows, 1);
}

}  // namespace
}  // namespace corvale
