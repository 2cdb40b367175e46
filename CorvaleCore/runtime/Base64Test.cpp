/*
 * Checks both directions against published vectors and all 256 byte values, then the decoder alone
 * against malformed text.
 */
#include "CorvaleCore/runtime/Base64.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

// RFC 4648, section 10.
TEST(Base64Test, PublishedVectorsRoundTrip) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(byteViewOf(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
    }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
    Bytes all;
    for (int value = 0; value < 256; ++value)
        all.push_back(static_cast<std::uint8_t>(value));
    const std::string encoded = base64Encode(all);
    // Proves that the input reaches the last two alphabet entries, so the round trip below covers
    // them too.
    EXPECT_NE(encoded.find('+'), std::string::npos);
    EXPECT_NE(encoded.find('/'), std::string::npos);
    EXPECT_EQ(base64Decode(encoded), all);
}

TEST(Base64Test, RejectsMalformedText) {
    // Wrong lengths, misplaced padding, foreign characters and nonzero dropped bits: "Zh==" would
    // otherwise yield "f", just as "Zg==" does.
    for (const char* text :
         {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v", "Zh==", "Zm9=", "=Zm9", "Zm=v"}) {
        EXPECT_EQ(base64Decode(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace corvale
