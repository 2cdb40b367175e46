#include "CorvaleCore/runtime/CodingValue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace corvale {
namespace {

CodingValue sampleTree() {
    return CodingValue::dictionary({
        {"zeta", CodingValue::boolean(true)},
        {"alpha", CodingValue::integer(-5)},
        {"large", CodingValue::integer(9007199254740993)},
        {"real", CodingValue::real(0.25)},
        {"text", CodingValue::string("Grüße ✓")},
        {"empty", CodingValue::bytes({})},
        {"data", CodingValue::bytes({0x00, 0xFF, 0x10})},
        {"date", CodingValue::date(Date{700000000.123456})},
        {"list", CodingValue::array({CodingValue::boolean(false), CodingValue::dictionary({})})},
    });
}

/// The big-endian float64 that follows a binary property list's date marker 0x33.
double dateAfterMarker(const Bytes& bytes, std::size_t markerOffset) {
    std::uint64_t bits = 0;
    for (std::size_t index = 1; index <= 8; ++index)
        bits = (bits << 8) | bytes[markerOffset + index];
    return std::bit_cast<double>(bits);
}

TEST(CodingValueTest, BinaryPropertyListRoundTripKeepsKeyOrderAndTypes) {
    const CodingValue tree = sampleTree();
    auto encoded = encodeBinaryPropertyList(tree);
    ASSERT_TRUE(encoded) << encoded.error().description();
    ASSERT_GE(encoded->size(), 8u);
    EXPECT_EQ(std::string(encoded->begin(), encoded->begin() + 8), "bplist00");
    auto decoded = decodeBinaryPropertyList(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(*decoded, tree);
}

TEST(CodingValueTest, PropertyListDatesCountSecondsSinceTheReferenceDate) {
    // 2021-01-01 00:00:00 UTC is 631152000 seconds after 2001-01-01.
    const Date date{631152000.5};
    auto encoded = encodeBinaryPropertyList(CodingValue::date(date));
    ASSERT_TRUE(encoded);
    ASSERT_GE(encoded->size(), 17u);
    ASSERT_EQ((*encoded)[8], 0x33);  // the root object directly follows the header
    EXPECT_EQ(dateAfterMarker(*encoded, 8), 631152000.5);

    // A date written by hand in the binary format reads back as the same point in time.
    Bytes handWritten = *encoded;
    const double seconds = 12345.75;
    const auto bits = std::bit_cast<std::uint64_t>(seconds);
    for (std::size_t index = 0; index < 8; ++index)
        handWritten[9 + index] = static_cast<std::uint8_t>(bits >> (56 - 8 * index));
    auto decoded = decodeBinaryPropertyList(handWritten);
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(*decoded, CodingValue::date(Date{12345.75}));
}

TEST(CodingValueTest, PropertyListDatesBeforeTheReferenceDate) {
    for (const double seconds : {-1.5, -0.25, -86400.0, -3.000001, 0.0}) {
        auto encoded = encodeBinaryPropertyList(CodingValue::date(Date{seconds}));
        ASSERT_TRUE(encoded);
        EXPECT_EQ(dateAfterMarker(*encoded, 8), seconds);
        auto decoded = decodeBinaryPropertyList(*encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, CodingValue::date(Date{seconds})) << seconds;
    }
}

TEST(CodingValueTest, JsonRoundTripUsesBase64AndNumbers) {
    const CodingValue tree = CodingValue::dictionary({
        {"b", CodingValue::bytes({0x00, 0xFF, 0x10})},
        {"a", CodingValue::date(Date{1.5})},
        {"e", CodingValue::bytes({})},
        {"t", CodingValue::string("é\"\n")},
        {"n", CodingValue::integer(-3)},
    });
    auto json = encodeJson(tree);
    ASSERT_TRUE(json) << json.error().description();
    EXPECT_EQ(*json, R"({"b":"AP8Q","a":1.5,"e":"","t":"é\"\n","n":-3})");
    auto decoded = decodeJson(*json);
    ASSERT_TRUE(decoded);
    const auto decoder = KeyedDecoder::of(*decoded, "");
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->bytes("b"), (Bytes{0x00, 0xFF, 0x10}));
    EXPECT_EQ(decoder->bytes("e"), Bytes{});
    EXPECT_EQ(decoder->date("a"), Date{1.5});
    EXPECT_EQ(decoder->string("t"), "é\"\n");
    EXPECT_EQ(decoder->integer("n"), -3);
    EXPECT_EQ(decoder->real("n"), -3.0);
}

TEST(CodingValueTest, EncodingRejectsWhatTheContainerCannotHold) {
    struct Case {
        const char* name;
        CodingValue value;
        bool json;
        bool propertyList;
    };
    for (const Case& c : {
             Case{"null", CodingValue{}, true, false},
             Case{"nul character", CodingValue::string(std::string("a\0b", 3)), true, false},
             Case{"invalid utf8", CodingValue::string("\xFF"), false, false},
             Case{"invalid key", CodingValue::dictionary({{"\xC3", CodingValue::boolean(true)}}), false, false},
             Case{"infinity", CodingValue::real(1.0 / 0.0), false, true},
         }) {
        EXPECT_EQ(encodeJson(c.value).has_value(), c.json) << c.name;
        EXPECT_EQ(encodeBinaryPropertyList(c.value).has_value(), c.propertyList) << c.name;
    }
}

TEST(CodingValueTest, DecodingRejectsMalformedInput) {
    for (const std::string_view text : {"", "{", "{\"a\":}", "[1,]", "\"\xFF\""}) {
        const auto decoded = decodeJson(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().domain, ErrorDomain::coding);
    }
    auto valid = encodeBinaryPropertyList(sampleTree());
    ASSERT_TRUE(valid);
    const Bytes truncated(valid->begin(), valid->begin() + static_cast<std::ptrdiff_t>(valid->size() / 2));
    for (const Bytes& bytes : {Bytes{}, bytesOf("bplist00"), bytesOf("not a plist at all, not at all"), truncated}) {
        EXPECT_FALSE(decodeBinaryPropertyList(bytes)) << bytes.size();
    }
}

/// `depth` arrays nested in each other around an empty array, as JSON text.
std::string nestedJsonArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

/// A binary property list of `depth` one-element arrays nested in each other around `true`, written
/// by hand (3-byte object references, so that it may nest deeper than any writer would).
Bytes nestedPropertyListArrays(std::size_t depth) {
    Bytes bytes = bytesOf("bplist00");
    const auto append = [&bytes](std::uint64_t value, std::size_t size) {
        for (std::size_t index = size; index-- > 0;)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    };
    std::vector<std::uint64_t> offsets;
    for (std::size_t index = 0; index < depth; ++index) {
        offsets.push_back(bytes.size());
        bytes.push_back(0xA1);
        append(index + 1, 3);
    }
    offsets.push_back(bytes.size());
    bytes.push_back(0x09);
    const std::uint64_t table = bytes.size();
    for (const std::uint64_t offset : offsets)
        append(offset, 4);
    bytes.insert(bytes.end(), 6, 0);
    bytes.push_back(4);  // offset size
    bytes.push_back(3);  // reference size
    append(offsets.size(), 8);
    append(0, 8);
    append(table, 8);
    return bytes;
}

// A hostile document nests far deeper than any real one: decoding refuses it with an error instead
// of running out of stack, up to the limit it decodes.
TEST(CodingValueTest, DecodingBoundsTheNestingDepth) {
    for (const std::size_t depth : {std::size_t{512}, std::size_t{513}, std::size_t{30000}, std::size_t{1000000}}) {
        SCOPED_TRACE(depth);
        const bool accepted = depth <= CodingValue::depthLimit;
        const auto json = decodeJson(nestedJsonArrays(depth));
        EXPECT_EQ(json.has_value(), accepted);
        if (!json) {
            EXPECT_EQ(json.error().domain, ErrorDomain::coding);
            EXPECT_NE(json.error().description().find("512"), std::string::npos) << json.error().description();
        }
        if (depth > 100000) continue;  // one million nested objects take a while to write by hand
        const auto list = decodeBinaryPropertyList(nestedPropertyListArrays(depth));
        EXPECT_EQ(list.has_value(), accepted);
        if (!list) {
            EXPECT_EQ(list.error(), json.error());
        }
    }
    // Under an unknown key of a real record, as a damaged history could hold it.
    const auto details = decodeJson(R"({"types":[],"unknown":)" + nestedJsonArrays(30000) + "}");
    EXPECT_FALSE(details);
}

// Destroying a value never recurses once per level, however deep it was built.
TEST(CodingValueTest, DeeplyNestedValuesAreDestroyedWithoutRecursion) {
    CodingValue value = CodingValue::string("core");
    for (int level = 0; level < 300000; ++level) {
        // Built by moves only: an initializer list would copy, and copying recurses.
        CodingValue::Array array;
        array.push_back(std::move(value));
        CodingValue::Dictionary dictionary;
        dictionary.push_back({"next", CodingValue::array(std::move(array))});
        value = CodingValue::dictionary(std::move(dictionary));
    }
    value = CodingValue::boolean(true);
    EXPECT_EQ(value, CodingValue::boolean(true));
}

// A property list may name one object from several places; an array or dictionary named twice
// would be copied at each place, doubling with every level, so such a list is refused.
TEST(CodingValueTest, PropertyListContainersMayNotBeShared) {
    Bytes bytes = bytesOf("bplist00");
    const std::size_t levels = 40;
    std::vector<std::uint8_t> offsets;
    for (std::size_t index = 0; index < levels; ++index) {
        offsets.push_back(static_cast<std::uint8_t>(bytes.size()));
        bytes.insert(bytes.end(), {0xA2, static_cast<std::uint8_t>(index + 1), static_cast<std::uint8_t>(index + 1)});
    }
    offsets.push_back(static_cast<std::uint8_t>(bytes.size()));
    bytes.push_back(0x09);
    const auto table = static_cast<std::uint8_t>(bytes.size());
    bytes.insert(bytes.end(), offsets.begin(), offsets.end());
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(levels + 1)});
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, table});
    const auto decoded = decodeBinaryPropertyList(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().domain, ErrorDomain::coding);

    // Shared strings and numbers are what writers produce, and stay fine.
    auto shared = encodeBinaryPropertyList(CodingValue::array(
        {CodingValue::string("public.utf8-plain-text"), CodingValue::string("public.utf8-plain-text")}));
    ASSERT_TRUE(shared);
    EXPECT_TRUE(decodeBinaryPropertyList(*shared));
}

/// A binary property list of one dictionary {key: value} whose key and value are ASCII string
/// objects (marker 0x5n), written by hand, so that they may hold bytes beyond ASCII as a hostile
/// writer's would.
Bytes asciiStringDictionary(std::string_view key, std::string_view value) {
    Bytes bytes = bytesOf("bplist00");
    const std::uint8_t keyOffset = 11;
    const auto valueOffset = static_cast<std::uint8_t>(keyOffset + 1 + key.size());
    bytes.insert(bytes.end(), {0xD1, 0x01, 0x02, static_cast<std::uint8_t>(0x50 | key.size())});
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.push_back(static_cast<std::uint8_t>(0x50 | value.size()));
    bytes.insert(bytes.end(), value.begin(), value.end());
    const auto table = static_cast<std::uint8_t>(bytes.size());
    bytes.insert(bytes.end(), {0x08, keyOffset, valueOffset});
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3});
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, table});
    return bytes;
}

// Whatever is read can be written again: an ASCII string object holding other bytes, or a NUL
// character, on which the parser aborts the process (the capture helper's output as fuzzing found
// them), is refused instead.
TEST(CodingValueTest, PropertyListStringsMustBeUtf8WithoutNul) {
    const auto plain = decodeBinaryPropertyList(asciiStringDictionary("rejection", "Too big."));
    ASSERT_TRUE(plain) << plain.error().description();
    EXPECT_EQ(*plain, CodingValue::dictionary({{"rejection", CodingValue::string("Too big.")}}));

    using namespace std::string_view_literals;
    for (const Bytes& bytes :
         {asciiStringDictionary("rejection", "Too \x99\x9E."), asciiStringDictionary("caf\xE9", "value"),
          asciiStringDictionary("id", "d\0\0"sv), asciiStringDictionary("i\0"sv, "value")}) {
        const auto decoded = decodeBinaryPropertyList(bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().domain, ErrorDomain::coding);
    }
}

TEST(CodingValueTest, TypedReadsNameTheKey) {
    const CodingValue record = CodingValue::dictionary({
        {"flag", CodingValue::string("yes")},
        {"data", CodingValue::string("not base64!")},
        {"count", CodingValue::real(2.5)},
        {"whole", CodingValue::real(4.0)},
    });
    const auto decoder = KeyedDecoder::of(record, "outer[2]");
    ASSERT_TRUE(decoder);
    const auto missing = decoder->string("absent");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("outer[2].absent"), std::string::npos) << missing.error().message;
    const auto wrongType = decoder->boolean("flag");
    ASSERT_FALSE(wrongType);
    EXPECT_NE(wrongType.error().message.find("outer[2].flag"), std::string::npos) << wrongType.error().message;
    EXPECT_FALSE(decoder->bytes("data"));
    EXPECT_FALSE(decoder->integer("count"));
    EXPECT_EQ(decoder->integer("whole"), 4);
    EXPECT_FALSE(decoder->array("flag"));
    EXPECT_FALSE(decoder->date("flag"));
    EXPECT_FALSE(KeyedDecoder::of(CodingValue::array({}), ""));
}

}  // namespace
}  // namespace corvale
