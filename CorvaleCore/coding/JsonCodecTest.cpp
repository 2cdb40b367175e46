/*
 * Checks the JSON codec together with KeyedDecoder: a tree must survive the trip through text, and
 * malformed text must give a coding error.
 */
#include "CorvaleCore/coding/JsonCodec.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/coding/KeyedDecoder.h"

#include <gtest/gtest.h>

#include <string_view>

namespace corvale {
namespace {

// The keys are deliberately out of alphabetical order, so the exact text also proves that
// insertion order is kept. The bytes 00 FF 10 split into the 6-bit groups 0, 15, 60 and 16, hence
// "AP8Q".
TEST(JsonCodecTest, RoundTripUsesBase64AndNumbers) {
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
    // The same member reads as an integer and as a real.
    EXPECT_EQ(decoder->real("n"), -3.0);
}

// Covers empty text, an unclosed object, a missing value, a trailing comma and invalid UTF-8.
TEST(JsonCodecTest, DecodingRejectsMalformedInput) {
    for (const std::string_view text : {"", "{", "{\"a\":}", "[1,]", "\"\xFF\""}) {
        const auto decoded = decodeJson(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().domain, ErrorDomain::coding);
    }
}

}  // namespace
}  // namespace corvale
