/*
 * Runs tables of byte strings through the UTF-8 check and the two decoders. Each row pairs input
 * with the expected outcome, and a failed comparison that prints a message gives the input's
 * length, since the bytes may not be printable.
 */
#include "CorvaleCore/runtime/Utf8.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(Utf8Test, Utf8Validation) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    // The refused rows are a lead byte alone, an overlong slash, the surrogate U+D800 and
    // U+110000, one past the last code point.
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

TEST(Utf8Test, Utf16ExternalText) {
    struct Case {
        std::string_view bytes;
        std::optional<std::string> text;
    };
    for (const Case& c : {
             // D83D DE00 is a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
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

}  // namespace
}  // namespace corvale
