/*
 * Exercises the export of cached clipboard files on a real folder tree. The fixture builds a
 * record folder holding a file, a nested folder and a symbolic link, plus a file outside the
 * payload root. The tests pass items with URLs to these to `prepare` and check both sides of the
 * result: the rewritten item and the files on disk. The last test goes through
 * `HistoryPayloadStore` instead, to see that the copy is leased under the name of its folder.
 */
#include "CorvaleCore/storage/HistoryFileExporter.h"

#include "CorvaleCore/runtime/Utf8.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "tests/support/FileTrees.h"
#include "tests/support/HistoryRecordSamples.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::singleRepresentation;
using testing::writeFile;

const std::string fileUrlType(ClipboardItem::fileUrlType);

// A trailing "/" makes the URL a folder URL. The result is dereferenced unchecked, so `path` must
// be one that `FileUrl::fromPath` accepts.
Bytes urlOf(const fs::path& path, bool folder = false) {
    return bytesOf(FileUrl::fromPath(path.string() + (folder ? "/" : ""))->absoluteString());
}

class HistoryFileExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record's own cached copies, laid out as the stager lays them out.
        fs::create_directories(recordFolder / "files" / "0");
        fs::create_directories(recordFolder / "files" / "1" / "album" / "inner");
        writeFile(recordFolder / "files" / "0" / "report.txt", "report");
        writeFile(recordFolder / "files" / "1" / "album" / "inner" / "photo.raw", std::string(3000, 'p'));
        // The link's target is relative to the folder it lies in, so it also resolves inside a
        // copy of the album.
        fs::create_symlink("inner/photo.raw", recordFolder / "files" / "1" / "album" / "cover");
        writeFile(outside / "elsewhere.txt", "elsewhere");
        // 1,048,576 bytes, far above what the sample files need, so that the budget plays no part
        // unless a test lowers it.
        record.byteCount = 1 << 20;
    }

    // Lists the direct children of the payload root, where an export folder left behind would show
    // up.
    [[nodiscard]] std::vector<std::string> payloadEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(paths.payloadRoot()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The order of the members matters: `paths` is built from `base`, and `recordFolder` from
    // `paths` and `record`, so these must be declared first.
    testing::TemporaryDirectory base;
    testing::TemporaryDirectory outside;
    HistoryStoragePaths paths{base.path()};
    HistoryRecord record = testing::pendingRecord({singleRepresentation("public.utf8-plain-text", bytesOf("x"))});
    fs::path recordFolder = paths.payloadRoot() / record.folder;
    HistoryFileExporter exporter{paths.payloadRoot()};
    std::string token = Uuid::random().string();
};

TEST_F(HistoryFileExporterTest, CachedFilesAreCopiedUnderTheTokenAndTheirUrlsRewritten) {
    // Three items cover the cases side by side: a cached file with a text next to it, a cached
    // folder, and a file outside the record. The item is marked sensitive so that losing the flag
    // would be noticed.
    const ClipboardItem item(Uuid::random(), Date{42},
                             {ClipboardItem::Content{{{fileUrlType, urlOf(recordFolder / "files" / "0" / "report.txt")},
                                                      {"public.utf8-plain-text", bytesOf("report.txt")}}},
                              singleRepresentation(fileUrlType, urlOf(recordFolder / "files" / "1" / "album", true)),
                              singleRepresentation(fileUrlType, urlOf(outside / "elsewhere.txt"))},
                             true);
    auto prepared = exporter.prepare(item, record, token, record.byteCount);
    ASSERT_TRUE(prepared) << prepared.error().description();

    const fs::path exported = paths.payloadRoot() / token / "files";
    const auto& contents = prepared->item.pasteboardItems();
    ASSERT_EQ(contents.size(), 3u);
    // The number in the path is the item's index, which is 0 here and 1 for the album below.
    EXPECT_EQ(contents[0].representations[0].data, urlOf(exported / "0" / "report.txt"));
    // Neither the text beside the file nor the outside URL further down may change, as neither
    // names a cached file.
    EXPECT_EQ(contents[0].representations[1], item.pasteboardItems()[0].representations[1]);
    EXPECT_EQ(contents[1].representations[0].data, urlOf(exported / "1" / "album", true));
    EXPECT_EQ(contents[2], item.pasteboardItems()[2]);
    EXPECT_EQ(prepared->item.id(), item.id());
    EXPECT_EQ(prepared->item.date(), item.date());
    EXPECT_TRUE(prepared->item.isSensitive());

    EXPECT_EQ(readFile(exported / "0" / "report.txt"), "report");
    EXPECT_EQ(testing::treeSnapshot(exported / "1" / "album"),
              testing::treeSnapshot(recordFolder / "files" / "1" / "album"));
    // The link must be copied as a link, not replaced by the contents of the photo.
    EXPECT_TRUE(fs::is_symlink(exported / "1" / "album" / "cover"));
    // The bytes copied: names with their overhead, the link's target and the contents.
    const std::int64_t expected = (10 + 128 + 6) + (5 + 128) + (5 + 128) + (9 + 128 + 3000) + (5 + 128 + 15);
    // The five parts are 144 for the report, 133 each for "album" and "inner", 3137 for the photo
    // and 148 for the link, 3695 in all. Each name counts its length plus 128.
    EXPECT_EQ(prepared->exportedBytes, expected);
    // Owner access alone, the 0700 the export folder is created with.
    EXPECT_EQ(fs::status(paths.payloadRoot() / token).permissions(), fs::perms::owner_all);
}

TEST_F(HistoryFileExporterTest, AnItemWithoutCachedFilesIsHandedBackAsItIs) {
    // A path that only begins like the record's folder, and one that leaves it through "..", are
    // not inside it.
    const fs::path lookalike = paths.payloadRoot() / (record.folder + "-other");
    // The folder really exists, so the item is left alone because of its path and not because a
    // file is missing.
    fs::create_directories(lookalike);
    writeFile(lookalike / "x.txt", "x");
    const ClipboardItem item(
        Uuid::random(), Date{1},
        {singleRepresentation(fileUrlType, urlOf(outside / "elsewhere.txt")),
         singleRepresentation(fileUrlType, urlOf(lookalike / "x.txt")),
         singleRepresentation(fileUrlType, urlOf(recordFolder / ".." / (record.folder + "-other"))),
         singleRepresentation("public.utf8-plain-text", bytesOf("text"))},
        false);
    // With 0 bytes available this succeeds only because the search for cached files comes before
    // the check for room.
    auto prepared = exporter.prepare(item, record, token, 0);
    ASSERT_TRUE(prepared) << prepared.error().description();
    EXPECT_EQ(prepared->item, item);
    EXPECT_EQ(prepared->exportedBytes, 0);
    EXPECT_FALSE(fs::exists(paths.payloadRoot() / token));
}

TEST_F(HistoryFileExporterTest, FailuresLeaveNoExportFolder) {
    const ClipboardItem item(Uuid::random(), Date{1},
                             {singleRepresentation(fileUrlType, urlOf(recordFolder / "files" / "0" / "report.txt")),
                              singleRepresentation(fileUrlType, urlOf(recordFolder / "files" / "1" / "album", true))},
                             false);
    // Taken before the failures and compared once after all four, so a folder left by any of them
    // would show.
    const auto before = payloadEntries();

    // One byte too few, the closest value that must be refused.
    auto tooLittleRoom = exporter.prepare(item, record, token, record.byteCount - 1);
    ASSERT_FALSE(tooLittleRoom);
    EXPECT_EQ(tooLittleRoom.error().domain, "Corvale.Storage");
    EXPECT_EQ(tooLittleRoom.error().message, testing::englishText("HistoryFileExporterIntl", "insufficientSpace"));

    // The second copy passes the record's byte count after the first one succeeded.
    record.byteCount = 200;
    auto overBudget = exporter.prepare(item, record, token, record.byteCount);
    ASSERT_FALSE(overBudget);
    EXPECT_EQ(overBudget.error().domain, "Corvale.FileCache");

    record.byteCount = 1 << 20;
    // The search for cached files goes by the path alone, so the missing file is noticed when it
    // is copied, after the export folder was created.
    fs::remove(recordFolder / "files" / "0" / "report.txt");
    auto vanished = exporter.prepare(item, record, token, record.byteCount);
    ASSERT_FALSE(vanished);
    EXPECT_EQ(vanished.error().code, ENOENT);

    // The report is still missing, but its URL still counts as cached, so the call gets as far as
    // the token check. That check comes before any folder is created.
    auto badToken = exporter.prepare(item, record, "../escape", record.byteCount);
    EXPECT_FALSE(badToken);
    EXPECT_EQ(payloadEntries(), before);
    // The place "../escape" would lead to from the payload root, which the listing above does not
    // cover.
    EXPECT_FALSE(fs::exists(paths.payloadRoot().parent_path() / "escape"));
}

TEST_F(HistoryFileExporterTest, ThePayloadStoreExportsThroughItAndLeasesTheCopy) {
    HistoryPayloadStore store(paths, std::nullopt, true);
    const ClipboardItem item(Uuid::random(), Date{1},
                             {singleRepresentation(fileUrlType, urlOf(recordFolder / "files" / "0" / "report.txt"))},
                             false);
    auto reserved = store.reserveExport(item, record, record.byteCount);
    ASSERT_TRUE(reserved) << reserved.error().description();
    // The store picks the token itself; the test learns it from the origin set on the returned
    // item.
    const std::string leased = *reserved->clipboardOrigin();
    const auto url = FileUrl::parse(*decodeUtf8(reserved->pasteboardItems()[0].representations[0].data));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), (paths.payloadRoot() / leased / "files" / "0" / "report.txt").string());
    EXPECT_EQ(readFile(url->path()), "report");
    ASSERT_TRUE(store.ownership().leases.contains(leased));
    // Both keys are the token: the outer one names the lease, the inner one the folder it holds.
    // The size is that of the one file, 144 bytes.
    EXPECT_EQ(store.ownership().leases.at(leased).at(leased), 10 + 128 + 6);
}

}  // namespace
}  // namespace corvale
