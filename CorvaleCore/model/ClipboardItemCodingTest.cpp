/*
 * Checks that snapshots survive being written as keyed records, both as binary property lists and
 * as JSON, and that faulty records are refused with a message naming the place. Two helpers supply
 * the snapshots, one rich in edge cases and one with a sensitive marker. The failure tests take a
 * valid record and alter one entry, so that the expected error has a single cause.
 */
#include "CorvaleCore/model/ClipboardItem.h"

#include "CorvaleCore/coding/BinaryPropertyListCodec.h"
#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/coding/JsonCodec.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using Content = ClipboardItem::Content;
using Representation = ClipboardItem::Representation;

// Gathers cases that a codec could lose: non-ASCII text, a representation with empty data, bytes
// that are not text, several items, and an item with no representations. It has no marker, so the
// flag stays as passed. The default date falls on a whole microsecond, which lets the round trip
// compare for equality.
ClipboardItem richItem(bool isSensitive, Date date = Date{712345678.0 + 654321 / 1e6}) {
    return ClipboardItem(
        *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), date,
        {Content{{Representation{"public.utf8-plain-text", bytesOf("Grüße, 世界 ✓")}, Representation{"public.html", {}},
                  Representation{"image/png", Bytes{0x89, 0x00, 0xFF}}}},
         Content{{Representation{"public.file-url", bytesOf("file:///tmp/a")}}}, Content{}},
        isSensitive);
}

// Passes false on purpose of the marker: the constructor turns the flag to true, and this is the
// value that gets encoded. Each call draws a new identifier, so two results of this helper are not
// equal.
ClipboardItem concealedItem() {
    return ClipboardItem(
        Uuid::random(), Date{1.5},
        {Content{{Representation{"public.utf8-plain-text", bytesOf("hunter2")},
                  Representation{std::string(ClipboardItem::concealedPasteboardType), bytesOf("secret")}}}},
        false);
}

TEST(ClipboardItemCodingTest, RecordKeysInOrder) {
    const CodingValue record = richItem(false).encoded();
    const auto* entries = std::get_if<CodingValue::Dictionary>(&record.value);
    ASSERT_NE(entries, nullptr);
    std::vector<std::string> keys;
    for (const CodingEntry& entry : *entries)
        keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "date", "pasteboardItems", "isSensitive"}));
    // The identifier was parsed from lower-case text, so this also pins the upper-case form in the
    // record.
    EXPECT_EQ(*record.find("id"), CodingValue::string("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
}

TEST(ClipboardItemCodingTest, RoundTripsThroughBothContainers) {
    // The default snapshot adds the case of an empty item list with a nil identifier.
    for (const ClipboardItem& item : {richItem(false), richItem(true), concealedItem(), ClipboardItem()}) {
        auto propertyList = encodeBinaryPropertyList(item.encoded());
        ASSERT_TRUE(propertyList) << propertyList.error().description();
        auto fromPropertyList = decodeBinaryPropertyList(*propertyList);
        ASSERT_TRUE(fromPropertyList) << fromPropertyList.error().description();
        // Compares the whole snapshot, including identifier, date and representation order, which
        // hasSameContent would ignore.
        EXPECT_EQ(ClipboardItem::decode(*fromPropertyList), item);

        auto json = encodeJson(item.encoded());
        ASSERT_TRUE(json) << json.error().description();
        auto fromJson = decodeJson(*json);
        ASSERT_TRUE(fromJson) << fromJson.error().description();
        EXPECT_EQ(ClipboardItem::decode(*fromJson), item) << *json;
    }
}

TEST(ClipboardItemCodingTest, PropertyListDatesKeepMicroseconds) {
    // Has digits beyond the microsecond, unlike the default date, so exact equality is not
    // expected after the round trip.
    const ClipboardItem item = richItem(false, Date{712345678.6543214321});
    auto propertyList = encodeBinaryPropertyList(item.encoded());
    ASSERT_TRUE(propertyList);
    auto tree = decodeBinaryPropertyList(*propertyList);
    ASSERT_TRUE(tree);
    const auto decoded = ClipboardItem::decode(*tree);
    ASSERT_TRUE(decoded);
    // Near 7e8 seconds neighbouring doubles lie about 1.2e-7 apart, so a tolerance of 1e-6 leaves
    // room for rounding yet still notices a loss of several microseconds.
    EXPECT_NEAR(decoded->date().secondsSinceReferenceDate, item.date().secondsSinceReferenceDate, 1e-6);
    EXPECT_EQ(decoded->pasteboardItems(), item.pasteboardItems());
}

TEST(ClipboardItemCodingTest, DecodingForcesSensitivityForMarkers) {
    CodingValue record = concealedItem().encoded();
    auto& entries = std::get<CodingValue::Dictionary>(record.value);
    // Relies on "isSensitive" being the last key of the record, the order RecordKeysInOrder pins.
    // The encoded value was true, so this makes the flag contradict the marker.
    entries.back().value = CodingValue::boolean(false);
    const auto decoded = ClipboardItem::decode(record);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isSensitive());
}

TEST(ClipboardItemCodingTest, DecodingFailuresNameTheKey) {
    // Returns a valid record with one top-level entry replaced, or removed when `replacement` is
    // empty.
    const auto withEntry = [](std::string_view key, std::optional<CodingValue> replacement) {
        CodingValue record = richItem(false).encoded();
        auto& entries = std::get<CodingValue::Dictionary>(record.value);
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry->key != key) continue;
            if (replacement) {
                entry->value = *replacement;
            } else {
                // Erasing invalidates the iterator, so the loop must end before its increment. The
                // break below sees to that.
                entries.erase(entry);
            }
            break;
        }
        return record;
    };
    // Wraps one representation in one item, which is why the expected paths use index 0 at both
    // levels.
    const auto representationRecord = [](CodingValue representation) {
        return CodingValue::array(
            {CodingValue::dictionary({{"representations", CodingValue::array({std::move(representation)})}})});
    };
    struct Case {
        const char* name;
        CodingValue record;
        std::string_view path;
    };
    // The integer 1 is not accepted as a boolean. In the case with a wrongly typed "type", "data"
    // is valid, so only the type can fail. An array in place of the record has no key to name, and
    // the message says "(root)".
    for (const Case& c : {
             Case{"missing id", withEntry("id", std::nullopt), "id"},
             Case{"bad uuid", withEntry("id", CodingValue::string("not-a-uuid")), "id"},
             Case{"id of wrong type", withEntry("id", CodingValue::integer(4)), "id"},
             Case{"missing date", withEntry("date", std::nullopt), "date"},
             Case{"date of wrong type", withEntry("date", CodingValue::string("today")), "date"},
             Case{"missing items", withEntry("pasteboardItems", std::nullopt), "pasteboardItems"},
             Case{"missing sensitivity", withEntry("isSensitive", std::nullopt), "isSensitive"},
             Case{"sensitivity of wrong type", withEntry("isSensitive", CodingValue::integer(1)), "isSensitive"},
             Case{"item without representations",
                  withEntry("pasteboardItems", CodingValue::array({CodingValue::dictionary({})})),
                  "pasteboardItems[0].representations"},
             Case{"representation without data",
                  withEntry("pasteboardItems", representationRecord(CodingValue::dictionary(
                                                   {{"type", CodingValue::string("public.html")}}))),
                  "pasteboardItems[0].representations[0].data"},
             Case{"type of wrong type",
                  withEntry("pasteboardItems",
                            representationRecord(CodingValue::dictionary(
                                {{"type", CodingValue::boolean(true)}, {"data", CodingValue::bytes({})}}))),
                  "pasteboardItems[0].representations[0].type"},
             Case{"not a record", CodingValue::array({}), "(root)"},
         }) {
        const auto decoded = ClipboardItem::decode(c.record);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error().domain, ErrorDomain::coding) << c.name;
        // Looks for the path inside the message, so the rest of the wording may change without
        // breaking the test.
        EXPECT_NE(decoded.error().message.find(c.path), std::string::npos) << c.name << ": " << decoded.error().message;
    }
}

}  // namespace
}  // namespace corvale
