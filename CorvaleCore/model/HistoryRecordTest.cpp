/*
 * Tests the equality of history values and the JSON form of their details document. One helper
 * builds a fully filled entry, so an equality test can change a single part and expect a
 * difference. The details tests go both ways: encoding is compared with exact text and then
 * decoded again, while a table of hand-written documents fixes what decoding accepts and refuses.
 * Failures are checked by their error domain and message as well.
 */
#include "CorvaleCore/model/HistoryRecord.h"

#include "CorvaleCore/coding/CodingError.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

// Takes the result without checking it, so pass only paths that `fromPath` accepts.
FileUrl fileAt(std::string_view path) { return *FileUrl::fromPath(path); }

// Every field is given, in declaration order. The identifier and the 42 bytes reappear as folder
// and `byteCount` in the record test, which keeps that record consistent.
HistoryEntry sampleEntry() {
    return HistoryEntry{*Uuid::parse("6B1C4F7E-2D3A-4B5C-8D9E-0F1A2B3C4D5E"),
                        Date{712345678.25},
                        ClipboardItem::Kind::other,
                        "a.txt — /home/u",
                        {fileAt("/home/u/a.txt")},
                        {"public.file-url"},
                        false,
                        42};
}

TEST(HistoryRecordTest, EntryEqualityCoversEveryField) {
    const HistoryEntry entry = sampleEntry();
    EXPECT_EQ(entry, sampleEntry());
    // One copy for each of the eight fields, each changed in exactly one place below. A new field
    // needs a ninth copy, or leaving it out of the comparison would go unnoticed.
    std::vector<HistoryEntry> variants(8, entry);
    variants[0].id = Uuid::random();
    variants[1].date = Date{1};
    variants[2].kind = ClipboardItem::Kind::text;
    variants[3].preview = "other";
    variants[4].fileURLs.clear();
    variants[5].types.push_back("public.utf8-plain-text");
    variants[6].isSensitive = true;
    variants[7].storageBytes = 43;
    // The streamed index tells which field was ignored if a comparison fails.
    for (std::size_t index = 0; index < variants.size(); ++index)
        EXPECT_NE(variants[index], entry) << index;
}

TEST(HistoryRecordTest, RecordWithoutPendingDiffersFromStagedRecord) {
    // A default-constructed item still fills the optional, so `pending` is present here although
    // the item holds nothing of interest.
    HistoryRecord staged{sampleEntry(), "fingerprint",  "6B1C4F7E-2D3A-4B5C-8D9E-0F1A2B3C4D5E", 42,
                         bytesOf("{}"), ClipboardItem()};
    HistoryRecord loaded = staged;
    loaded.pending.reset();
    EXPECT_NE(staged, loaded);
    EXPECT_FALSE(loaded.pending.has_value());
}

TEST(HistoryRecordTest, DetailsRoundTrip) {
    HistoryRecord::Details details{{fileAt("/home/u/My Files/ä#1.txt"), fileAt("/tmp/dir/")},
                                   {"public.file-url", "public.utf8-plain-text"},
                                   std::nullopt};
    auto encoded = details.encode();
    ASSERT_TRUE(encoded) << encoded.error().description();
    // The exact text fixes the key order, the absence of spaces and the escaping: a space becomes
    // %20, "ä" its two UTF-8 bytes %C3%A4, and "#" %23, which would otherwise start a URL
    // fragment. The directory keeps its final slash, and no "cachedDigests" key appears for an
    // absent map.
    EXPECT_EQ(stringOf(*encoded), R"({"files":["file:///home/u/My%20Files/%C3%A4%231.txt","file:///tmp/dir/"],)"
                                  R"("types":["public.file-url","public.utf8-plain-text"]})");
    EXPECT_EQ(HistoryRecord::Details::decode(*encoded), details);

    // An empty map must be written as {} and come back as an empty map; dropping the key would
    // turn it into absence and fail the comparison.
    details.cachedDigests = std::map<std::string, std::string>{};
    encoded = details.encode();
    ASSERT_TRUE(encoded);
    EXPECT_NE(stringOf(*encoded).find(R"("cachedDigests":{})"), std::string::npos);
    EXPECT_EQ(HistoryRecord::Details::decode(*encoded), details);

    // The digest key is the file's URL string in its escaped form, the same text that "files"
    // holds.
    details.cachedDigests = std::map<std::string, std::string>{{details.files[0].absoluteString(), "ab12"}};
    encoded = details.encode();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(HistoryRecord::Details::decode(*encoded), details);
}

TEST(HistoryRecordTest, DetailsDecoding) {
    struct Case {
        const char* json;
        bool succeeds;
        std::optional<std::map<std::string, std::string>> digests;
    };
    // The first three documents decode: without digests, with the keys in another order and an
    // empty map, and with an unknown key. The rest each break one rule, such as a missing key, a
    // wrong element type or an unclosed object.
    for (const Case& c : {
             Case{R"({"files":[],"types":["a"]})", true, std::nullopt},
             Case{R"({"types":["a"],"files":[],"cachedDigests":{}})", true, std::map<std::string, std::string>{}},
             Case{R"({"files":["file:///x"],"types":[],"cachedDigests":{"file:///x":"d"},"later":null})", true,
                  std::map<std::string, std::string>{{"file:///x", "d"}}},
             Case{R"({"files":[]})", false, std::nullopt},
             Case{R"({"types":[]})", false, std::nullopt},
             Case{R"({"files":"file:///x","types":[]})", false, std::nullopt},
             Case{R"({"files":[1],"types":[]})", false, std::nullopt},
             Case{R"({"files":["https://example.com/"],"types":[]})", false, std::nullopt},
             Case{R"({"files":[],"types":[null]})", false, std::nullopt},
             Case{R"({"files":[],"types":[],"cachedDigests":[]})", false, std::nullopt},
             Case{R"({"files":[],"types":[],"cachedDigests":{"file:///x":5}})", false, std::nullopt},
             Case{R"([])", false, std::nullopt},
             Case{R"({"files":[],"types":[])", false, std::nullopt},
             Case{"", false, std::nullopt},
         }) {
        const auto details = HistoryRecord::Details::decode(byteViewOf(c.json));
        EXPECT_EQ(details.has_value(), c.succeeds) << c.json;
        // Branches on the actual outcome, not the expected one, so a wrong outcome is reported
        // without reading a value or an error that is not there.
        if (details) {
            EXPECT_EQ(details->cachedDigests, c.digests) << c.json;
        } else {
            EXPECT_EQ(details.error().domain, ErrorDomain::coding) << c.json;
            EXPECT_FALSE(details.error().message.empty());
        }
    }
}

// "files" is valid here, so the missing key is the sole reason to fail, and the word "types" does
// not occur in the input that the message might quote.
TEST(HistoryRecordTest, MissingTypesErrorNamesTheKey) {
    const auto details = HistoryRecord::Details::decode(byteViewOf(R"({"files":[]})"));
    ASSERT_FALSE(details);
    EXPECT_NE(details.error().message.find("types"), std::string::npos) << details.error().message;
}

}  // namespace
}  // namespace corvale
