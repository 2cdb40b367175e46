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
