/*
 * Pins the stored layout of identities: the text form of dates, the framing of parts and the order
 * of a folder's children. Expected values are partly built by hand, so a change in the layout
 * shows up even if it is consistent within the code.
 */
#include "CorvaleCore/storage/FileIdentity.h"

#include "CorvaleCore/runtime/Hex.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(FileIdentityTest, DatesAreShortestRoundTripDecimalsWithAFraction) {
    struct Case {
        std::optional<double> seconds;
        std::string text;
    };
    // Near 755000000 neighbouring doubles lie about 0.00000012 apart, so seven fraction digits are
    // enough to identify the value and the rest of the literal is lost. The last two cases would
    // be shorter in exponent form, which must not appear.
    const Case cases[] = {
        {std::nullopt, "0.0"},
        {0.0, "0.0"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {-1.25, "-1.25"},
        {755000000.123456789, "755000000.1234568"},
        {1e20, "100000000000000000000.0"},
        {1e-7, "0.0000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileIdentity::dateText(c.seconds), c.text);
        if (c.seconds) {
            // The comparison is exact on purpose: the text must read back as the very same double.
            EXPECT_EQ(std::stod(c.text), *c.seconds) << c.text;
        }
    }
}

TEST(FileIdentityTest, PartsAreHashedWithTheirBigEndianLengths) {
    // Without parts nothing is hashed, not even a length, so the result is the digest of empty
    // input.
    const Sha256::Digest empty = Sha256::digest({});
    EXPECT_EQ(FileIdentity::of({}), Bytes(empty.begin(), empty.end()));
    // The part "a" gives its length 1 in eight bytes and then its byte. The empty part still adds
    // eight zero bytes, so it differs from no part at all.
    const Bytes framed = {0, 0, 0, 0, 0, 0, 0, 1, 'a', 0, 0, 0, 0, 0, 0, 0, 0};
    const Sha256::Digest expected = Sha256::digest(framed);
    EXPECT_EQ(FileIdentity::of({byteViewOf("a"), byteViewOf("")}), Bytes(expected.begin(), expected.end()));
    // The framing keeps part boundaries apart.
    EXPECT_NE(FileIdentity::of({byteViewOf("ab"), byteViewOf("c")}),
              FileIdentity::of({byteViewOf("a"), byteViewOf("bc")}));
    EXPECT_EQ(FileIdentity::link("target"), FileIdentity::of({byteViewOf("link"), byteViewOf("target")}));
}

TEST(FileIdentityTest, FolderChildrenCountInNameOrder) {
    const Bytes one = FileIdentity::link("1");
    const Bytes two = FileIdentity::link("2");
    const Bytes metadata = FileIdentity::of({});
    const Bytes attributes = FileIdentity::attributes({});
    const Bytes sorted = FileIdentity::folder(attributes, metadata, {{"a", one}, {"b", two}});
    EXPECT_EQ(FileIdentity::folder(attributes, metadata, {{"b", two}, {"a", one}}), sorted);
    // Same names and same identities, but paired differently, must give another result.
    EXPECT_NE(FileIdentity::folder(attributes, metadata, {{"a", two}, {"b", one}}), sorted);

    // Spells out the folder layout part by part, with the children already in name order, as a
    // check independent of the sorting in `folder`.
    FileIdentity::Builder builder;
    builder.add("directory");
    builder.add(FileIdentity::of({attributes, metadata}));
    for (const auto& [name, identity] : {std::pair{"a", one}, std::pair{"b", two}}) {
        builder.add(name);
        builder.add(identity);
    }
    EXPECT_EQ(builder.finish(), sorted);
}

}  // namespace
}  // namespace corvale
