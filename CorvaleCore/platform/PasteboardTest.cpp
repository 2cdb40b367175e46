/*
 * Runs the memory and file pasteboards and the name registry through GoogleTest. What both kinds
 * must do alike loops over the `kinds` table, which opens a fresh pasteboard for each round; the
 * other tests aim at one kind, such as data provided on demand in memory, or permissions, damaged
 * files and failed flushes on disk. Items are built by `itemWith`, written with `writeAndWait`,
 * read back through `pasteboardItems` and flattened by `contentsOf`, so that a whole pasteboard
 * compares in one expectation. The last test opens pasteboards by name and compares the objects it
 * gets.
 */
#include "CorvaleCore/platform/FilePasteboard.h"
#include "CorvaleCore/platform/MemoryPasteboard.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"

#include "tests/support/FolderSyncProbe.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

namespace corvale {
namespace {

using Items = std::vector<std::shared_ptr<const PasteboardItem>>;

// Builds an item from (type, text) pairs in the given order. A pair that the item refuses fails
// the running test but does not stop it, and the item comes back with the pairs it took.
NewPasteboardItem itemWith(std::initializer_list<std::pair<std::string_view, std::string_view>> representations) {
    NewPasteboardItem item;
    for (const auto& [type, text] : representations)
        EXPECT_TRUE(item.setData(bytesOf(text), type));
    return item;
}

/// Each item as (type, data or "<none>") pairs, for comparisons.
std::vector<std::vector<std::pair<std::string, std::string>>> contentsOf(const Items& items) {
    std::vector<std::vector<std::pair<std::string, std::string>>> contents;
    for (const auto& item : items) {
        auto& representations = contents.emplace_back();
        for (const std::string& type : item->types()) {
            const auto data = item->dataForType(type);
            // A type can be listed and still have no data, as when a provider declines it. The
            // marker keeps that case apart from data that is present but empty, which gives "".
            representations.emplace_back(type, data ? stringOf(*data) : "<none>");
        }
    }
    return contents;
}

TEST(PasteboardTest, NewItemSetters) {
    NewPasteboardItem item;
    EXPECT_TRUE(item.setString("first", "public.utf8-plain-text"));
    EXPECT_TRUE(item.setData(bytesOf("<b>"), "public.html"));
    // Empty data counts as a value: the type is listed and reads back as zero bytes, not as
    // absent.
    EXPECT_TRUE(item.setData({}, "empty"));
    EXPECT_TRUE(item.setString("second", "public.utf8-plain-text"));  // replaced in place
    EXPECT_FALSE(item.setData(bytesOf("x"), ""));
    EXPECT_FALSE(item.setString("x", ""));
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the text is
    // malformed and `setString` refuses it.
    EXPECT_FALSE(item.setString("\xC3\x28", "invalid"));
    // These bytes would encode U+D800, a surrogate, which UTF-8 does not allow even though the
    // byte pattern looks regular.
    EXPECT_FALSE(item.setString("\xED\xA0\x80", "surrogate"));
    // The refused calls left no type behind, and setting the plain text a second time kept its
    // first place in the order.
    EXPECT_EQ(item.types(), (std::vector<std::string>{"public.utf8-plain-text", "public.html", "empty"}));
    EXPECT_EQ(item.dataForType("public.utf8-plain-text"), bytesOf("second"));
    EXPECT_EQ(item.dataForType("empty"), Bytes{});
    EXPECT_EQ(item.dataForType("invalid"), std::nullopt);
}

// One pasteboard implementation for the shared tests. `label` names it in failure messages, and
// `open` makes it, using the folder if it needs storage.
struct Kind {
    const char* label;
    std::function<std::shared_ptr<Pasteboard>(const testing::TemporaryDirectory&)> open;
};

// The memory kind is constructed directly and not through the registry, so each round starts with
// a new, empty object although the name is the same.
const Kind kinds[] = {
    {"memory", [](const auto&) { return std::make_shared<MemoryPasteboard>("memory:test"); }},
    {"file", [](const auto& folder) { return *FilePasteboard::open(folder / "pasteboard"); }},
};

TEST(PasteboardTest, WritesAndReadsItemsInOrderAndMovesTheCount) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        testing::TemporaryDirectory folder;
        const auto pasteboard = kind.open(folder);
        // A pasteboard that was never written gives an empty list. `std::nullopt` would mean that
        // the contents could not be read.
        EXPECT_EQ(pasteboard->pasteboardItems(), Items{});
        const std::int64_t initial = pasteboard->changeCount();

        ASSERT_TRUE(
            testing::writeAndWait(*pasteboard, {itemWith({{"public.utf8-plain-text", "one"}, {"public.html", ""}}),
                                                itemWith({{"public.file-url", "file:///tmp/a"}})}));
        const std::int64_t afterWrite = pasteboard->changeCount();
        // Only a difference is checked, here and below, because the shared contract is that the
        // count moves, not by how much.
        EXPECT_NE(afterWrite, initial);
        const auto items = pasteboard->pasteboardItems();
        ASSERT_TRUE(items);
        EXPECT_EQ(contentsOf(*items), (decltype(contentsOf(*items)){
                                          {{"public.utf8-plain-text", "one"}, {"public.html", ""}},
                                          {{"public.file-url", "file:///tmp/a"}},
                                      }));
        EXPECT_EQ((*items)[0]->dataForType("absent"), std::nullopt);

        // Writing no items clears the pasteboard, and that is a change like any other.
        ASSERT_TRUE(testing::writeAndWait(*pasteboard, {}));
        EXPECT_NE(pasteboard->changeCount(), afterWrite);
        EXPECT_EQ(pasteboard->pasteboardItems(), Items{});
        // The same contents written twice are two changes.
        const std::int64_t beforeRepeat = pasteboard->changeCount();
        ASSERT_TRUE(testing::writeAndWait(*pasteboard, {}));
        EXPECT_NE(pasteboard->changeCount(), beforeRepeat);
    }
}

// Items already listed go on giving the data they were listed with. This matters most for the file
// kind, where a later write removes the older generation from the folder.
TEST(PasteboardTest, ListedItemsKeepTheirSnapshotAfterAReplacement) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        testing::TemporaryDirectory folder;
        const auto pasteboard = kind.open(folder);
        ASSERT_TRUE(testing::writeAndWait(*pasteboard, {itemWith({{"public.utf8-plain-text", "old"}})}));
        const std::int64_t count = pasteboard->changeCount();
        const auto items = pasteboard->pasteboardItems();
        ASSERT_TRUE(items && items->size() == 1);

        ASSERT_TRUE(testing::writeAndWait(*pasteboard, {itemWith({{"public.utf8-plain-text", "new"}})}));
        ASSERT_TRUE(testing::writeAndWait(*pasteboard, {itemWith({{"public.html", "newer"}})}));
        // The data is asked for here for the first time, after both replacements, so it cannot
        // come from an earlier read made by this test.
        EXPECT_EQ((*items)[0]->dataForType("public.utf8-plain-text"), bytesOf("old"));
        EXPECT_NE(pasteboard->changeCount(), count);
        EXPECT_EQ(contentsOf(*pasteboard->pasteboardItems()),
                  (decltype(contentsOf(*items)){{{"public.html", "newer"}}}));
    }
}

TEST(PasteboardTest, StringForTypeReadsTheFirstItemHoldingTheType) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        testing::TemporaryDirectory folder;
        const auto pasteboard = kind.open(folder);
        // "token" is in the second and third items, so the answer must come from the second. The
        // byte 0xFF never occurs in UTF-8, so "bad" has data but no string.
        ASSERT_TRUE(testing::writeAndWait(*pasteboard, {
                                                           itemWith({{"public.html", "<p>"}}),
                                                           itemWith({{"token", "first"}, {"bad", "\xFF"}}),
                                                           itemWith({{"token", "second"}}),
                                                       }));
        EXPECT_EQ(pasteboard->stringForType("token"), "first");
        EXPECT_EQ(pasteboard->stringForType("public.html"), "<p>");
        EXPECT_EQ(pasteboard->stringForType("bad"), std::nullopt);
        EXPECT_EQ(pasteboard->stringForType("absent"), std::nullopt);
    }
}

TEST(PasteboardTest, MemoryProviderIsAskedWhenDataIsRead) {
    MemoryPasteboard pasteboard("memory:provided");
    std::vector<std::string> asked;
    // The provider notes each type it is asked for, which lets the test tell when a request
    // happens and how often. It declines "b" to show a listed type without data.
    pasteboard.provideItems({{{"a", "b"}, [&](std::string_view type) -> std::optional<Bytes> {
                                  asked.emplace_back(type);
                                  if (type == "b") return std::nullopt;
                                  return bytesOf("data");
                              }}});
    const auto items = pasteboard.pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    // Listing the items shows their types without asking the provider for data.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(contentsOf(*items), (decltype(contentsOf(*items)){{{"a", "data"}, {"b", "<none>"}}}));
    // "c" was not among the announced types, so the answer is nothing and the provider is not
    // asked; the list compared next still holds only "a" and "b", once each.
    EXPECT_EQ((*items)[0]->dataForType("c"), std::nullopt);
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
}

TEST(PasteboardTest, FilePasteboardFolderAndFilesArePrivate) {
    testing::TemporaryDirectory folder;
    // The folder does not exist yet, so opening creates it. The trailing slash is dropped from the
    // name compared below.
    const auto pasteboard = FilePasteboard::open(folder / "shared/");
    ASSERT_TRUE(pasteboard) << pasteboard.error().description();
    EXPECT_EQ((*pasteboard)->name(), "file:" + (folder / "shared").string());
    ASSERT_TRUE(testing::writeAndWait(**pasteboard, {itemWith({{"t", "x"}})}));

    using std::filesystem::perms;
    // The comparison is exact: 0700 for the folder and 0600 for each file, so a single group or
    // other bit fails the test.
    EXPECT_EQ(std::filesystem::status(folder / "shared").permissions(), perms::owner_all);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "shared")) {
        ++files;
        EXPECT_EQ(entry.status().permissions(), perms::owner_read | perms::owner_write) << entry.path();
    }
    EXPECT_EQ(files, 3u);  // lock, change count, one generation: older ones are gone
}

TEST(PasteboardTest, FilePasteboardRejectsBadFoldersAndDamagedContents) {
    testing::TemporaryDirectory folder;
    EXPECT_FALSE(FilePasteboard::open("relative/folder"));
    std::filesystem::create_directory(folder / "real");
    // A symbolic link is refused even though the folder behind it is real and opens by its own
    // path further down.
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");
    EXPECT_FALSE(FilePasteboard::open(folder / "link"));
    // Opening creates the last folder of the path at most, not its parents.
    EXPECT_FALSE(FilePasteboard::open(folder / "missing-parent" / "pasteboard"));

    const auto pasteboard = *FilePasteboard::open(folder / "real");
    ASSERT_TRUE(testing::writeAndWait(*pasteboard, {itemWith({{"t", "data"}})}));
    // The file of the live contents carries the change count in its name, which lets the test put
    // damaged contents in its place.
    const auto generation = folder / "real" / ("generation-" + std::to_string(pasteboard->changeCount()));
    struct Case {
        const char* label;
        std::string contents;
    };
    // Each case breaks one part of the layout: a format line, a manifest line of JSON that ends in
    // a newline, then the raw data that the offsets point into. "abcd" is 4 bytes long, so offset
    // 2 with length 3 would end at 5, one byte too far.
    for (const Case& c : {
             Case{"unknown format", "other-format 9\n{\"items\":[]}\n"},
             Case{"no manifest line", "corvale-pasteboard 1\n{\"items\":[]}"},
             Case{"malformed manifest", "corvale-pasteboard 1\n{\"items\":\n"},
             Case{"representation beyond the end",
                  "corvale-pasteboard 1\n{\"items\":[{\"representations\":[{\"type\":\"t\",\"offset\":2,"
                  "\"length\":3}]}]}\nabcd"},
             Case{"negative length",
                  "corvale-pasteboard 1\n{\"items\":[{\"representations\":[{\"type\":\"t\",\"offset\":0,"
                  "\"length\":-1}]}]}\nabcd"},
         }) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(generation);
        FILE* file = std::fopen(generation.c_str(), "w");
        ASSERT_TRUE(file);
        std::fwrite(c.contents.data(), 1, c.contents.size(), file);
        std::fclose(file);
        // Damage reads as `std::nullopt`, never as an empty list, so a caller can tell unreadable
        // contents from a cleared pasteboard.
        EXPECT_EQ(pasteboard->pasteboardItems(), std::nullopt);
    }
    // A count that names a missing generation is treated like a damaged one.
    std::filesystem::remove(generation);
    EXPECT_EQ(pasteboard->pasteboardItems(), std::nullopt);
    // A writer repairs the folder.
    ASSERT_TRUE(testing::writeAndWait(*pasteboard, {}));
    EXPECT_EQ(pasteboard->pasteboardItems(), Items{});
}

// A write whose folder could not be flushed after a rename has still replaced what it renamed; once
// the change count moved, the generation that it names must stay readable.
TEST(PasteboardTest, FilePasteboardKeepsTheLiveGenerationWhenAFolderFlushFails) {
    // The generation is written first, then the change count; each write flushes the folder once.
    for (const int passingFlushes : {0, 1}) {
        // With 0, the flush after the generation's rename fails; with 1, that one passes and the
        // flush after the change count's rename fails.
        SCOPED_TRACE(passingFlushes);
        testing::TemporaryDirectory folder;
        const auto pasteboard = *FilePasteboard::open(folder / "shared");
        ASSERT_TRUE(testing::writeAndWait(*pasteboard, {itemWith({{"t", "old"}})}));
        const std::int64_t count = pasteboard->changeCount();
        {
            // The probe lives only in this block, so it is gone before the results are read.
            testing::FolderSyncProbe probe;
            probe.failSyncsOf(folder / "shared", passingFlushes);
            EXPECT_TRUE(testing::writeAndWait(*pasteboard, {itemWith({{"t", "new"}})}));
        }
        // The write counts once in both rounds, and the contents read below must be those that the
        // new count names.
        EXPECT_EQ(pasteboard->changeCount(), count + 1);
        const auto items = pasteboard->pasteboardItems();
        ASSERT_TRUE(items);
        EXPECT_EQ(contentsOf(*items), (std::vector<std::vector<std::pair<std::string, std::string>>>{{{"t", "new"}}}));
    }
}

// A writer holds the lock under which every write happens, so it may remove what writers that
// crashed mid-write left: temporary files of the count and of generations, and nothing else.
TEST(PasteboardTest, FilePasteboardWriterRemovesWhatCrashedWritersLeft) {
    testing::TemporaryDirectory folder;
    const auto pasteboard = *FilePasteboard::open(folder / "shared");
    // The first two names have the form of temporary files of the count and of a generation, and
    // "generation-3" is a generation that the count does not name: all three must go.
    // ".notes.txt.Ab12Cd" has the same dot and suffix but belongs to neither, so it must stay.
    for (const char* name :
         {".change-count.Ab12Cd", ".generation-7.x9Y8z7", "generation-3", ".notes.txt.Ab12Cd", "notes.txt"}) {
        std::ofstream(folder / "shared" / name) << "left";
    }
    ASSERT_TRUE(testing::writeAndWait(*pasteboard, {itemWith({{"t", "x"}})}));
    std::set<std::string> remaining;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "shared"))
        remaining.insert(entry.path().filename().string());
    // The first write makes generation 1: the stray "generation-3" has no influence on the
    // numbering.
    EXPECT_EQ(remaining,
              (std::set<std::string>{"lock", "change-count", "generation-1", ".notes.txt.Ab12Cd", "notes.txt"}));
}

TEST(PasteboardTest, RegistryGivesOneObjectPerName) {
    testing::TemporaryDirectory folder;
    const std::string fileName = "file:" + (folder / "pb").string();
    const auto file = openPasteboard(fileName);
    ASSERT_TRUE(file) << file.error().description();
    // Other spellings of the folder, with a trailing slash or a "." part, must lead to the same
    // object; otherwise one folder would have two objects in the process.
    EXPECT_EQ(*openPasteboard(fileName + "/"), *file);
    EXPECT_EQ(*openPasteboard("file:" + (folder / "." / "pb").string()), *file);
    EXPECT_EQ((*file)->name(), fileName);

    const auto memory = openPasteboard("memory:registry");
    ASSERT_TRUE(memory);
    EXPECT_EQ(*openPasteboard("memory:registry"), *memory);
    EXPECT_NE(*openPasteboard("memory:other"), *memory);
    EXPECT_EQ((*memory)->name(), "memory:registry");

    // The two X11 names are well formed but fail to open when no X display is reachable, which is
    // the condition this test expects to run under.
    for (const char* name : {"", "clipboard", "file:relative", "file:", "general", "CLIPBOARD", "PRIMARY"}) {
        EXPECT_FALSE(openPasteboard(name)) << name;
    }
    // The form of the name alone decides here, so the names that just failed to open are still
    // accepted.
    EXPECT_TRUE(isPasteboardName("CLIPBOARD"));
    EXPECT_TRUE(isPasteboardName("PRIMARY"));
    EXPECT_FALSE(isPasteboardName("file:relative"));
}

}  // namespace
}  // namespace corvale
