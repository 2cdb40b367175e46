/*
 * Checks that identifiers convert between text and bytes both ways, that near misses are refused,
 * and that generated ones carry the version and variant marks.
 */
#include "CorvaleCore/runtime/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace corvale {
namespace {

TEST(UuidTest, ParsesAndWritesCanonicalUpperCaseText) {
    // The example of RFC 4122, section 3.
    const auto uuid = Uuid::parse("f81d4fae-7dec-11d0-a765-00a0c91e6bf6");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->bytes[0], 0xF8);
    EXPECT_EQ(uuid->bytes[15], 0xF6);
    EXPECT_EQ(uuid->string(), "F81D4FAE-7DEC-11D0-A765-00A0C91E6BF6");
    EXPECT_EQ(Uuid::parse(uuid->string()), uuid);
}

TEST(UuidTest, RejectsOtherText) {
    // Several of these keep the length of 36, such as the one whose first dash sits a place too
    // early, so they get past the length check and must fail on a character.
    for (const char* text : {"", "F81D4FAE7DEC11D0A76500A0C91E6BF6", "F81D4FAE-7DEC-11D0-A765-00A0C91E6BF",
                             "F81D4FAE-7DEC-11D0-A765-00A0C91E6BF6A", "{F81D4FAE-7DEC-11D0-A765-00A0C91E6BF6}",
                             "F81D4FAE-7DEC-11D0-A765_00A0C91E6BF6", "G81D4FAE-7DEC-11D0-A765-00A0C91E6BF6",
                             "F81D4FA-E7DEC-11D0-A765-00A0C91E6BF6", " 81D4FAE-7DEC-11D0-A765-00A0C91E6BF6"}) {
        EXPECT_EQ(Uuid::parse(text), std::nullopt) << text;
    }
}

TEST(UuidTest, RandomIdentifiersAreVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int index = 0; index < 1000; ++index) {
        const Uuid uuid = Uuid::random();
        const std::string text = uuid.string();
        // Character 14 is the high digit of byte 6. Character 19 is that of byte 8, whose top bits
        // 10 leave only 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

}  // namespace
}  // namespace corvale
