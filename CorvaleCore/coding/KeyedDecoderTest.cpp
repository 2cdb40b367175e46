/*
 * Checks that failed reads name the full coding path and that number conversions accept whole
 * values only.
 */
#include "CorvaleCore/coding/KeyedDecoder.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

// The record claims to sit at "outer[2]", so each message must join that path and the key. The
// string "not base64!" has a space and an exclamation mark, which are outside the Base64 alphabet.
TEST(KeyedDecoderTest, TypedReadsNameTheKey) {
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
    // 2.5 has a fraction and fails, while 4.0 below converts exactly.
    EXPECT_FALSE(decoder->integer("count"));
    EXPECT_EQ(decoder->integer("whole"), 4);
    EXPECT_FALSE(decoder->array("flag"));
    EXPECT_FALSE(decoder->date("flag"));
    // The temporary is no danger to a decoder here, since an array yields none.
    EXPECT_FALSE(KeyedDecoder::of(CodingValue::array({}), ""));
}

}  // namespace
}  // namespace corvale
