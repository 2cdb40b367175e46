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

TEST(UnicodeTextTest, Utf8Validation) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    for (const Case& c : {
             Case{"", true},
             Case{"plain", true},
             Case{std::string_view("nul\0inside", 10), true},
             Case{"\xF0\x9F\x98\x80", true},
             Case{"\xC3", false},
             Case{"\xC0\xAF", false},
             Case{"\xED\xA0\x80", false},
             Case{"\xF4\x90\x80\x80", false},
         }) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.size();
        EXPECT_EQ(decodeUtf8(byteViewOf(c.bytes)).has_value(), c.valid);
    }
}

TEST(UnicodeTextTest, Utf16ExternalText) {
    struct Case {
        std::string_view bytes;
        std::optional<std::string> text;
    };
    for (const Case& c : {
             Case{"", ""},
             Case{"\xFE\xFF", ""},
             Case{std::string_view("\xD8\x3D\xDE\x00", 4), "\xF0\x9F\x98\x80"},
             Case{std::string_view("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
             Case{std::string_view("\xDE\x00\xD8\x3D", 4), std::nullopt},
             Case{std::string_view("\0a\0", 3), std::nullopt},
         }) {
        EXPECT_EQ(decodeUtf16External(byteViewOf(c.bytes)), c.text) << c.bytes.size();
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
}

}  // namespace
}  // namespace corvale
