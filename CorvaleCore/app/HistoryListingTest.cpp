/*
 * Checks how a history entry becomes a listed entry, a tab-separated line and a JSON document, and
 * how an id is read back from such a line. The first two tests share one sample entry whose
 * preview, types and date are awkward on purpose; the third runs a table of lines.
 */
#include "CorvaleCore/app/HistoryListing.h"

#include "CorvaleCore/coding/JsonCodec.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

HistoryEntry sampleEntry() {
    HistoryEntry entry;
    entry.id = *Uuid::parse("0F8E7A1C-2B3D-4E5F-8A9B-0C1D2E3F4A5B");
    // The fraction stays in the listed entry but has no place in the JSON date, which goes only to
    // the second.
    entry.date = Date::fromUnixSeconds(1'800'000'000.75);
    entry.kind = ClipboardItem::Kind::text;
    // The newline and tab form one run and give one blank, the DEL character gives another, and
    // the two blanks at the end leave nothing.
    entry.preview = "first line\n\tsecond\x7Fline  ";
    // Four stored types give three listed ones: the first and last both end as text/html, and the
    // concealed type keeps its stored name.
    entry.types = {"public.html", "public.utf8-plain-text", "org.nspasteboard.ConcealedType", "text/html"};
    entry.isSensitive = true;
    entry.storageBytes = 1234;
    return entry;
}

TEST(HistoryListingTest, AnEntryIsListedOnOneLineWithItsTypesAsDesktopClientsNameThem) {
    const ListedEntry listed = listedEntry(sampleEntry());
    EXPECT_EQ(listed, (ListedEntry{.id = "0F8E7A1C-2B3D-4E5F-8A9B-0C1D2E3F4A5B",
                                   .kind = "text",
                                   .preview = "first line second line",
                                   .unixDate = 1'800'000'000.75,
                                   .size = 1234,
                                   .types = {"text/html", "text/plain", "org.nspasteboard.ConcealedType"},
                                   .sensitive = true}));
    EXPECT_EQ(listLine(listed), "0F8E7A1C-2B3D-4E5F-8A9B-0C1D2E3F4A5B\ttext\tfirst line second line\n");
}

TEST(HistoryListingTest, TheJsonListingHoldsEveryFieldOfEveryEntry) {
    ListedEntry image = listedEntry(sampleEntry());
    image.kind = "image";
    image.sensitive = false;
    const auto json = listJson({listedEntry(sampleEntry()), image});
    ASSERT_TRUE(json) << json.error().description();
    EXPECT_TRUE(json->ends_with("]\n"));
    const auto decoded = decodeJson(*json);
    ASSERT_TRUE(decoded);
    const auto* entries = std::get_if<CodingValue::Array>(&decoded->value);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    const CodingValue& first = entries->front();
    EXPECT_EQ(first.find("id")->value, CodingValue::Content(std::string("0F8E7A1C-2B3D-4E5F-8A9B-0C1D2E3F4A5B")));
    // The .75 is cut off; rounding would give 08:00:01.
    EXPECT_EQ(first.find("date")->value, CodingValue::Content(std::string("2027-01-15T08:00:00Z")));
    EXPECT_EQ(first.find("size")->value, CodingValue::Content(std::int64_t{1234}));
    EXPECT_EQ(first.find("sensitive")->value, CodingValue::Content(true));
    EXPECT_EQ(first.find("preview")->value, CodingValue::Content(std::string("first line second line")));
    EXPECT_EQ(std::get<CodingValue::Array>(first.find("types")->value).size(), 3u);
    EXPECT_EQ(entries->back().find("kind")->value, CodingValue::Content(std::string("image")));
    EXPECT_EQ(listJson({}), Result<std::string>("[]\n"));
}

TEST(HistoryListingTest, TheIdOfALineIsWhatComesBeforeItsFirstTab) {
    // With a leading tab the id is missing, so the kind after it must not be taken instead.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"0F8E\ttext\tpreview", "0F8E"},   {"  0F8E \ttext", "0F8E"}, {"0F8E\n", "0F8E"},    {"0F8E", "0F8E"},
        {"\ttext\tpreview", std::nullopt}, {"", std::nullopt},        {" \n", std::nullopt},
    };
    for (const auto& [line, id] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(idOfListLine(line), id);
    }
}

}  // namespace
}  // namespace corvale
