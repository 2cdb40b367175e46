/*
 * Checks the X11 side of clipboard formats in both directions, without a display: the functions
 * under test take and return plain values. The reading tests cover which reply types are accepted
 * and how each type is decoded, down to the escape sequences of compound text. The serving test
 * compares servedTargets with servedFormats for the same item, so it holds whatever formats the
 * shared table lists.
 */
#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"

#include <gtest/gtest.h>

namespace corvale::x11 {
namespace {

using Conversion = FormatConversion;

TEST(X11ClipboardFormatsTest, AcceptsTheReplyTypesThatTextMayComeIn) {
    const std::string text = "public.utf8-plain-text";
    EXPECT_EQ(acceptedReplyTypes({text, "TEXT", Conversion::textReply}),
              (std::vector<std::string>{"TEXT", "UTF8_STRING", "STRING", "COMPOUND_TEXT"}));
    EXPECT_EQ(acceptedReplyTypes({text, "text/plain", Conversion::utf8OrLatin1}),
              std::vector<std::string>{"text/plain"});
    // The conversion is left at its default, which has to differ from textReply for the target to
    // be the only type accepted.
    EXPECT_EQ(acceptedReplyTypes({"public.html", "text/html"}), std::vector<std::string>{"text/html"});
}

// One reply and its outcome; an empty `expected` means the reply must be refused.
struct ReplyCase {
    const char* name;
    Conversion conversion;
    std::string replyType;
    Bytes data;
    std::optional<Bytes> expected;
};

TEST(X11ClipboardFormatsTest, ConvertsTextByWhatTheReplySays) {
    // The same word in two encodings: its last letter is C3 A9 in UTF-8 and the single byte E9 in
    // Latin-1. A lone E9 at the end is not valid UTF-8, so the untyped cases can tell the two
    // apart.
    const Bytes utf8 = bytesOf("caf\xC3\xA9");
    const Bytes latin1{'c', 'a', 'f', 0xE9};
    const ReplyCase cases[] = {
        {"other targets keep their bytes", Conversion::none, "text/html", latin1, latin1},
        {"string is latin-1", Conversion::latin1ToUtf8, "STRING", latin1, utf8},
        {"plain text that is utf-8", Conversion::utf8OrLatin1, "text/plain", utf8, utf8},
        {"plain text that is not utf-8", Conversion::utf8OrLatin1, "text/plain", latin1, utf8},
        {"text answered as utf-8", Conversion::textReply, "UTF8_STRING", utf8, utf8},
        {"text answered as string", Conversion::textReply, "STRING", latin1, utf8},
        {"text answered as text, utf-8", Conversion::textReply, "TEXT", utf8, utf8},
        {"text answered as text, latin-1", Conversion::textReply, "TEXT", latin1, utf8},
        {"text answered as plain compound text", Conversion::textReply, "COMPOUND_TEXT", latin1, utf8},
        {"text answered as compound text in another set", Conversion::textReply, "COMPOUND_TEXT",
         bytesOf("\x1B$)B\xB0\xA1"), std::nullopt},
        {"text answered as anything else", Conversion::textReply, "text/plain", utf8, std::nullopt},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertReply(c.conversion, c.replyType, c.data), c.expected);
    }
}

TEST(X11ClipboardFormatsTest, DecodesCompoundTextOnlyInItsInitialSets) {
    // The direction change is written as two adjacent literals because a hex escape takes every
    // hex digit that follows, so "\x9B1" would be read as one number too large for a char. The cut
    // sequence ends right after the escape byte, and empty input gives empty bytes, not a refusal.
    const std::pair<Bytes, std::optional<Bytes>> cases[] = {
        {bytesOf("plain ascii\n"), bytesOf("plain ascii\n")},
        {Bytes{'a', 0xE9, 0xFF}, bytesOf("a\xC3\xA9\xC3\xBF")},
        {bytesOf("\x1B(Ba\x1B-A\xE9"), bytesOf("a\xC3\xA9")},  // the initial sets designated again
        {bytesOf("\x1B-Ma\xE9"), std::nullopt},                // Latin-5 on the right
        {bytesOf("\x1B%Gcaf\xC3\xA9\x1B%@"), std::nullopt},    // a UTF-8 segment
        {bytesOf("\x9B"
                 "1]a"),
         std::nullopt},                    // a direction change
        {bytesOf("a\x1B"), std::nullopt},  // a cut escape sequence
        {Bytes{}, Bytes{}},
    };
    for (const auto& [compound, expected] : cases) {
        SCOPED_TRACE(stringOf(compound));
        EXPECT_EQ(compoundTextToUtf8(compound), expected);
    }
}

TEST(X11ClipboardFormatsTest, ServedTargetsReplyUnderTheirOwnNameExceptText) {
    NewPasteboardItem item;
    ASSERT_TRUE(item.setString("caf\xC3\xA9", "public.utf8-plain-text"));
    ASSERT_TRUE(item.setString("<i>x</i>", "public.html"));
    const std::vector<ServedFormat> formats = servedFormats({item});
    const std::vector<ServedTarget> targets = servedTargets({item});
    // Fatal on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(targets.size(), formats.size());
    for (std::size_t index = 0; index < targets.size(); ++index) {
        SCOPED_TRACE(targets[index].target);
        EXPECT_EQ(targets[index].target, formats[index].name);
        EXPECT_EQ(*targets[index].data, *formats[index].data);
        EXPECT_EQ(targets[index].replyType, targets[index].target == "TEXT" ? "UTF8_STRING" : targets[index].target);
    }
}

}  // namespace
}  // namespace corvale::x11
