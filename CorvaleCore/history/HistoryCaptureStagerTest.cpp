/*
 * Checks how a captured item becomes a history record: its fingerprint, preview, trimmed file
 * references, accounted size, cached copies and refusals. The fixture lays out a payload root and
 * a source folder inside one temporary directory, and its `stage` runs `prepare` with the current
 * `folder`. Tests of the static functions work on items built in memory. The caching tests also
 * look at the disk, because a refusal must leave no record folder behind, and refusals are told
 * apart by error category as well as by localised text.
 */
#include "CorvaleCore/history/HistoryCaptureStager.h"

#include "CorvaleCore/history/HistoryCapturePlan.h"
#include "CorvaleCore/storage/CachedFileIntegrity.h"
#include "CorvaleCore/storage/HistoryStorageError.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using Content = ClipboardItem::Content;
using Representation = ClipboardItem::Representation;

const std::string textType(ClipboardItem::utf8TextType);
const std::string fileUrlType(ClipboardItem::fileUrlType);
const std::string concealedType(ClipboardItem::concealedPasteboardType);

std::string stagerText(std::string_view key) { return testing::englishText("HistoryCaptureStagerIntl", key); }

// The id is random and the date fixed: two items built here differ in id even when their contents
// match, so equal fingerprints below also show that the id plays no part in them.
ClipboardItem itemOf(std::vector<Content> contents, bool sensitive = false) {
    return ClipboardItem(Uuid::random(), Date{1000}, std::move(contents), sensitive);
}

// The file URL comes first and `extra` follows in the given order, which the list of kept types in
// the file reference test relies on. The converted URL is dereferenced unchecked, so `path` must
// be one that `FileUrl::fromPath` accepts.
Content fileContent(const fs::path& path, std::vector<Representation> extra = {}) {
    Content content{{{fileUrlType, bytesOf(FileUrl::fromPath(path.string())->absoluteString())}}};
    for (auto& representation : extra)
        content.representations.push_back(std::move(representation));
    return content;
}

// The temporary stream is closed at the end of the statement, so the contents have left its buffer
// before anything reads the file. A failed open goes unreported: the parent folder has to exist
// first.
void writeFile(const fs::path& path, std::string_view contents) { std::ofstream(path) << contents; }

class HistoryCaptureStagerTest : public ::testing::Test {
protected:
    // Creates the two roots but not `payloads / folder`, so the later checks that this folder is
    // absent show what staging itself did.
    void SetUp() override {
        fs::create_directories(payloads);
        fs::create_directories(sources);
        writeFile(sources / "report.txt", "quarterly figures");
    }

    // Reads `folder` at the time of the call, so a test can stage into a second folder by
    // assigning a new name. The callback answers false throughout; cancellation is tested through
    // a plan instead.
    Result<HistoryRecord> stage(const ClipboardItem& item, bool cacheFiles, std::int64_t limit = 1'000'000,
                                bool storageAvailable = true) const {
        return HistoryCaptureStager(payloads).prepare(item, folder, cacheFiles, limit, storageAvailable,
                                                      [] { return false; });
    }

    // Declared first because members are initialised in order of declaration and the two paths
    // below are built from it.
    testing::TemporaryDirectory directory;
    // Nested several levels deep, so that `directory / "history"` is a true ancestor of the
    // payload root in the recursion cases.
    fs::path payloads = directory / "history" / "Storage" / "Payloads";
    fs::path sources = directory / "sources";
    std::string folder = Uuid::random().string();
};

TEST_F(HistoryCaptureStagerTest, FingerprintIgnoresTypeOrderAndMarkersButNotSensitivity) {
    const Content forward{{{textType, bytesOf("a")}, {"public.html", bytesOf("<b>a</b>")}}};
    const Content backward{{{"public.html", bytesOf("<b>a</b>")}, {textType, bytesOf("a")}}};
    Content marked = forward;
    // The marker carries data of its own, so the comparison with the sensitive item below fails if
    // these bytes enter the digest.
    marked.representations.push_back({concealedType, bytesOf("secret")});
    const auto fingerprint = HistoryCaptureStager::fingerprint;

    EXPECT_EQ(fingerprint(itemOf({forward})), fingerprint(itemOf({backward})));
    // Both sides are sensitive, one by the constructor's flag and one through the marker, and must
    // agree.
    EXPECT_EQ(fingerprint(itemOf({forward}, true)), fingerprint(itemOf({marked})));
    EXPECT_NE(fingerprint(itemOf({forward})), fingerprint(itemOf({marked})));
    // The framing keeps the boundaries between fields and items.
    EXPECT_NE(fingerprint(itemOf({Content{{{textType, bytesOf("ab")}}}})),
              fingerprint(itemOf({Content{{{textType, bytesOf("a")}}}, Content{{{textType, bytesOf("b")}}}})));
    // SHA-256 gives 32 bytes, written as two hexadecimal digits each: 64 characters.
    EXPECT_EQ(fingerprint(itemOf({forward})).size(), 64u);
}

TEST_F(HistoryCaptureStagerTest, ShortPreviewCutsWholeCharactersAtTheByteLimit) {
    const std::string flag = "\U0001F1E9\U0001F1EA";  // one character of two code points, 8 bytes
    struct Case {
        std::string text;
        std::string expected;
    };
    // The two flag cases sit around the limit of 192 bytes. 184 + 8 = 192 fits, so that text stays
    // whole. 188 + 8 = 196 does not, although the flag's first code point alone would end at 188 +
    // 4 = 192; a cut between code points would leave half a flag, so the whole flag goes.
    const Case cases[] = {
        {std::string(192, 'a'), std::string(192, 'a')},
        {std::string(193, 'a'), std::string(192, 'a') + "…"},
        {[] {
             std::string text;
             for (int index = 0; index < 200; ++index)
                 text += "€";
             return text;
         }(),
         [] {
             std::string text;
             for (int index = 0; index < 64; ++index)
                 text += "€";
             return text + "…";
         }()},
        {std::string(188, 'a') + flag, std::string(188, 'a') + "…"},
        {std::string(184, 'a') + flag, std::string(184, 'a') + flag},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(HistoryCaptureStager::shortPreview(text), expected);
}

TEST_F(HistoryCaptureStagerTest, FileItemsKeepOnlyTheirReferencesAndSmallFinderTypes) {
    // The sizes 300 and 100 lie on either side of the 256-byte limit for the file manager's types.
    // The image is dropped beside a file URL, while the empty marker stays and the stored item
    // still counts as sensitive.
    const auto item = itemOf({fileContent(sources / "report.txt", {{"com.apple.finder.big", Bytes(300, 'x')},
                                                                   {"com.apple.finder.small", Bytes(100, 'x')},
                                                                   {"public.tiff", Bytes(50, 'i')},
                                                                   {concealedType, {}}}),
                              Content{{{textType, bytesOf("note")}, {"public.tiff", Bytes(5, 'i')}}}});
    const auto stored = HistoryCaptureStager::fileReferencesOnly(item);
    ASSERT_EQ(stored.pasteboardItems().size(), 2u);
    std::vector<std::string> kept;
    for (const auto& representation : stored.pasteboardItems()[0].representations)
        kept.push_back(representation.type);
    EXPECT_EQ(kept, (std::vector<std::string>{fileUrlType, "com.apple.finder.small", concealedType}));
    // The second pasteboard item has no file URL, so even its image survives: trimming is decided
    // per pasteboard item, not for the clipboard item as a whole.
    EXPECT_EQ(stored.pasteboardItems()[1], item.pasteboardItems()[1]);
    EXPECT_TRUE(stored.isSensitive());
}

TEST_F(HistoryCaptureStagerTest, TextRecordIsAccountedByteForByte) {
    const auto item = itemOf({Content{{{textType, bytesOf("hello")}, {"public.html", bytesOf("<p>hello</p>")}}}});
    // Caching is asked for, but the item refers to no file, so nothing is copied and the details
    // hold no digests.
    auto record = stage(item, true);
    ASSERT_TRUE(record) << record.error().message;

    EXPECT_EQ(record->entry.id, item.id());
    EXPECT_EQ(record->entry.preview, "hello");
    // Sorted by type: the HTML representation was offered second but comes first here.
    EXPECT_EQ(record->entry.types, (std::vector<std::string>{"public.html", textType}));
    EXPECT_EQ(record->folder, folder);
    EXPECT_EQ(record->pending, item);
    EXPECT_EQ(record->fingerprint, HistoryCaptureStager::fingerprint(item));
    const auto details = HistoryRecord::Details::decode(record->details);
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->cachedDigests);
    // A representation is charged for its type name, its data and 88 more: the HTML one 11 + 12 +
    // 88 = 111, the text one 22 + 5 + 88 = 115. With 5 + 128 = 133 in front, the sum is 359 plus
    // the size of the details document, which is taken from the record itself.
    const std::int64_t expected =
        5 + 128 + static_cast<std::int64_t>(record->details.size()) + (22 + 5 + 88) + (11 + 12 + 88);
    EXPECT_EQ(record->byteCount, expected);
    EXPECT_EQ(record->entry.storageBytes, expected);
    // Staging writes no representation bytes: only file caching creates anything.
    EXPECT_FALSE(fs::exists(payloads / folder));
}

TEST_F(HistoryCaptureStagerTest, BudgetRefusals) {
    const auto item = itemOf({Content{{{textType, bytesOf("hello")}}}});
    struct Case {
        std::int64_t limit;
        const char* key;
    };
    // The raw data fits a limit of exactly its size, but the overheads then do not.
    for (const auto& [limit, key] : {Case{4, "storageLimitExceeded"}, Case{5, "budgetExceeded"}}) {
        // At limit 4 the 5 bytes of "hello" are already too many, so the check of the data refuses
        // before the accounted size matters.
        auto record = stage(item, false, limit);
        ASSERT_FALSE(record);
        EXPECT_TRUE(HistoryCaptureStager::isRejection(record.error()));
        EXPECT_EQ(record.error().message, stagerText(key));
    }
}

TEST_F(HistoryCaptureStagerTest, CachingCopiesFilesAndExtendsTheFingerprint) {
    fs::create_directories(sources / "album");
    writeFile(sources / "album" / "photo.raw", std::string(2000, 'p'));
    // A single file and a folder: they become items 0 and 1, which give the numbers in the cached
    // paths below.
    const auto item = itemOf({fileContent(sources / "report.txt"), fileContent(sources / "album")});

    // The reference without copies: the cached record's fingerprint and byte count are measured
    // against this one.
    auto plain = stage(item, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->fingerprint.size(), 64u);
    EXPECT_EQ(plain->entry.fileURLs, item.fileURLs());

    auto cached = stage(item, true);
    ASSERT_TRUE(cached) << cached->fingerprint;
    // A second digest of 64 characters, for the copies, is appended to the content fingerprint: 64
    // + 64 = 128. The first half is unaffected by caching.
    EXPECT_EQ(cached->fingerprint.size(), 128u);
    EXPECT_TRUE(cached->fingerprint.starts_with(plain->fingerprint));
    const fs::path copy = payloads / folder / "files" / "0" / "report.txt";
    ASSERT_EQ(cached->entry.fileURLs.size(), 2u);
    EXPECT_EQ(cached->entry.fileURLs[0].path(), copy.string());
    EXPECT_EQ(cached->entry.fileURLs[1].path(), (payloads / folder / "files" / "1" / "album").string());
    // The pending item must point at the copies as well, otherwise the entry and the item written
    // at the commit would name different files.
    EXPECT_EQ(cached->pending->fileURLs(), cached->entry.fileURLs);
    EXPECT_TRUE(fs::exists(payloads / folder / "files" / "1" / "album" / "photo.raw"));

    const auto details = HistoryRecord::Details::decode(cached->details);
    ASSERT_TRUE(details && details->cachedDigests);
    ASSERT_EQ(details->cachedDigests->size(), 2u);
    // The key is the URL of the copy, not of the source, and the digest is computed afresh from
    // the copy on disk.
    EXPECT_EQ(details->cachedDigests->at(cached->entry.fileURLs[0].absoluteString()),
              *CachedFileIntegrity(1'000'000).digest(copy));
    // The cached bytes are charged: the copy of the album alone holds 2,000 bytes of content.
    EXPECT_GT(cached->byteCount, plain->byteCount + 2000);

    // Copying the same files again: the content part matches; the copies' identities include their
    // own creation dates, which Linux cannot carry over, so the cached part differs.
    folder = Uuid::random().string();
    auto again = stage(item, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->fingerprint.substr(0, 64), plain->fingerprint);
}

TEST_F(HistoryCaptureStagerTest, CachingRefusalsCreateNothing) {
    struct Case {
        fs::path source;
        bool storageAvailable;
        const char* key;
    };
    // The first three sources contain the payload root or are it, so a copy would take in its own
    // destination. The last is an ordinary file, refused because storage is unavailable.
    const Case cases[] = {
        {directory / "history", true, "recursiveSource"},
        {directory.path(), true, "recursiveSource"},
        {payloads, true, "recursiveSource"},
        {sources / "report.txt", false, "recoveryRequired"},
    };
    for (const auto& [source, storageAvailable, key] : cases) {
        auto record = stage(itemOf({fileContent(source)}), true, 1'000'000, storageAvailable);
        ASSERT_FALSE(record) << source;
        // These are storage failures and not refusals by policy, unlike those of the budget test.
        EXPECT_FALSE(HistoryCaptureStager::isRejection(record.error()));
        EXPECT_EQ(record.error(), HistoryStorageError::failure(stagerText(key)));
        EXPECT_FALSE(fs::exists(payloads / folder));
    }
}

TEST_F(HistoryCaptureStagerTest, CancelledPlanIsRejectedBeforeAnythingIsCopied) {
    // The file exists, storage is available and the limit is ample, so cancellation is the one
    // reason left for a refusal. It has to be set before `stage`, because `prepare` asks at its
    // start.
    HistoryCapturePlan plan{itemOf({fileContent(sources / "report.txt")}), folder, payloads, true, 1'000'000, true, 0};
    plan.cancellation->cancel();
    auto record = plan.stage();
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), HistoryCaptureStager::rejection(stagerText("cancelled")));
    EXPECT_FALSE(fs::exists(payloads / folder));
}

}  // namespace
}  // namespace corvale
