#include "CorvaleCore/runtime/UnicodeText.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(UnicodeTextTest, NewlineSet) {
    for (const char32_t c : {U'\n', U'\r', U'\v', U'\f', U'\u0085', U'\u2028', U'\u2029'}) {
        EXPECT_TRUE(isNewline(c)) << static_cast<std::uint32_t>(c);
    }
    for (const char32_t c : {U' ', U'\t', U'a', U'\u00A0', U'\u200B'}) {
        EXPECT_FALSE(isNewline(c)) << static_cast<std::uint32_t>(c);
    }
}

TEST(UnicodeTextTest, LinesTrimmingAndCharacters) {
    EXPECT_EQ(firstLine("one\u2029two"), "one");
    EXPECT_EQ(firstLine("no newline"), "no newline");
    EXPECT_EQ(trimmingHorizontalWhitespace(" \t\u3000 a b \t"), "a b");
    EXPECT_EQ(trimmingHorizontalWhitespace("\nkeep\n"), "\nkeep\n");
    EXPECT_EQ(trimmingHorizontalWhitespace("   "), "");
    // A family emoji joined by zero-width joiners and a flag are one character each.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    EXPECT_EQ(prefixOfCharacters(family + flag + "x", 2), family + flag);
    EXPECT_EQ(prefixOfCharacters("abc", 5), "abc");
    EXPECT_EQ(prefixOfCharacters("abc", 0), "");
    // A character that would pass the byte limit is left out whole.
    EXPECT_EQ(prefixOfCharactersWithinBytes("ab" + family, family.size() + 1), "ab");
    EXPECT_EQ(prefixOfCharactersWithinBytes("ab" + family, family.size() + 2), "ab" + family);
    EXPECT_EQ(prefixOfCharactersWithinBytes("abc", 0), "");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u2029 \t\u00A0a b\r\n "), "a b");
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \n\t"), "");
}

TEST(UnicodeTextTest, NewlinesReplacedBySpaces) {
    // Line feed, CR LF, line separator, next line; a tab stays.
    EXPECT_EQ(newlinesReplacedBySpaces("a\nb\r\nc\u2028d\u0085e\tf"), "a b  c d e\tf");
    EXPECT_EQ(newlinesReplacedBySpaces("one line"), "one line");
    EXPECT_EQ(newlinesReplacedBySpaces(""), "");
}

TEST(UnicodeTextTest, TrimmingWhitespaceAndNewlines) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \t\n\u2028 org.example.App \r\n\u3000"), "org.example.App");
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \n\t "), "");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("a b"), "a b");
    // A malformed byte is a character like any other: it stops the trimming and stays.
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \xFF "), "\xFF");
}

TEST(UnicodeTextTest, FirstScalarAndCaseMapping) {
    EXPECT_EQ(firstScalar("v"), "v");
    EXPECT_EQ(firstScalar("\u00E9t\u00E9"), "\u00E9");
    EXPECT_EQ(firstScalar("\xF0\x9F\x98\x80x"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(firstScalar(""), "");
    EXPECT_EQ(uppercased("v"), "V");
    EXPECT_EQ(uppercased("\u00E9"), "\u00C9");
    EXPECT_EQ(uppercased("\u00DF"), "SS");
    // Independent of the user's language: the Turkish dotless rules do not apply.
    EXPECT_EQ(uppercased("i"), "I");
    EXPECT_EQ(lowercased("\u00C9A"), "\u00E9a");
}

}  // namespace
}  // namespace corvale
