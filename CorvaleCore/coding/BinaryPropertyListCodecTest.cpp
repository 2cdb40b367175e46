#include "CorvaleCore/coding/BinaryPropertyListCodec.h"

#include "CorvaleCore/coding/CodingError.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

TEST(BinaryPropertyListCodecTest, RoundTripKeepsKeyOrderAndTypes) {
    const CodingValue tree = sampleTree();
    auto encoded = encodeBinaryPropertyList(tree);
    ASSERT_TRUE(encoded) << encoded.error().description();
    ASSERT_GE(encoded->size(), 8u);
    EXPECT_EQ(std::string(encoded->begin(), encoded->begin() + 8), "bplist00");
    auto decoded = decodeBinaryPropertyList(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(*decoded, tree);
}

TEST(BinaryPropertyListCodecTest, DatesCountSecondsSinceTheReferenceDate) {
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

TEST(BinaryPropertyListCodecTest, DatesBeforeTheReferenceDate) {
    for (const double seconds : {-1.5, -0.25, -86400.0, -3.000001, 0.0}) {
        auto encoded = encodeBinaryPropertyList(CodingValue::date(Date{seconds}));
        ASSERT_TRUE(encoded);
        EXPECT_EQ(dateAfterMarker(*encoded, 8), seconds);
        auto decoded = decodeBinaryPropertyList(*encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, CodingValue::date(Date{seconds})) << seconds;
    }
}

TEST(BinaryPropertyListCodecTest, DecodingRejectsMalformedInput) {
    auto valid = encodeBinaryPropertyList(sampleTree());
    ASSERT_TRUE(valid);
    const Bytes truncated(valid->begin(), valid->begin() + static_cast<std::ptrdiff_t>(valid->size() / 2));
    for (const Bytes& bytes : {Bytes{}, bytesOf("bplist00"), bytesOf("not a plist at all, not at all"), truncated}) {
        EXPECT_FALSE(decodeBinaryPropertyList(bytes)) << bytes.size();
    }
}

// A property list may name one object from several places; an array or dictionary named twice
// would be copied at each place, doubling with every level, so such a list is refused.
TEST(BinaryPropertyListCodecTest, ContainersMayNotBeShared) {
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
TEST(BinaryPropertyListCodecTest, StringsMustBeUtf8WithoutNul) {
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

}  // namespace
}  // namespace corvale
