/*
 * Tests the format translations in both directions, mostly through tables of cases: which formats
 * of an owner are planned for reading, and which names and bytes a written item offers. Some tests
 * chain the two directions, turning a raw name into a type and checking that the served formats
 * contain that name again. Expected types are written out as literals, so a changed constant in
 * the code under test shows up as a failure.
 */
#include "CorvaleCore/platform/ClipboardFormats.h"

#include "CorvaleCore/platform/PasteboardMimeTypes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvale {
namespace {

using Conversion = FormatConversion;

// Rows leave out the flags when neither is expected, and a reading written without a conversion
// expects the bytes unchanged.
struct PlanCase {
    const char* name;
    std::vector<std::string> targets;
    std::vector<FormatReading> readings;
    bool hint = false;
    bool uriList = false;
};

// Readings are compared as a whole list, so their order and the exact format name count as well as
// the types. In the alias case "TEXT" comes first, yet the later UTF-8 name is the one planned.
TEST(ClipboardFormatsTest, PlansTheFormatsToRead) {
    const std::string text = "public.utf8-plain-text";
    const PlanCase cases[] = {
        {"protocol targets are never data",
         {"TARGETS", "MULTIPLE", "TIMESTAMP", "INCR", "DELETE", "SAVE_TARGETS", "ATOM_PAIR", "ATOM", "text/html"},
         {{"public.html", "text/html"}}},
        {"utf-8 aliases give one text",
         {"TEXT", "text/plain;charset=utf-8", "STRING", "UTF8_STRING", "COMPOUND_TEXT", "text/plain"},
         {{text, "text/plain;charset=utf-8"}}},
        {"mime parameters ignore case and spacing",
         {"text/plain; Charset=\"UTF-8\"", "text/plain"},
         {{text, "text/plain; Charset=\"UTF-8\""}}},
        {"latin-1 only without a utf-8 target", {"TEXT", "STRING"}, {{text, "STRING", Conversion::latin1ToUtf8}}},
        {"names that are not utf-8 are latin-1",
         {"application/x-caf\xE9", "text/x-\xC3\xA9t\xC3\xA9"},
         {{"application/x-caf\xC3\xA9", "application/x-caf\xE9"},
          {"text/x-\xC3\xA9t\xC3\xA9", "text/x-\xC3\xA9t\xC3\xA9"}}},
        {"formats translate, others keep their names",
         {"text/html", "text/rtf", "application/rtf", "image/png", "image/jpeg", "org.corvale.Corvale.clipboard-origin",
          "application/x-custom"},
         {{"public.html", "text/html"},
          {"public.rtf", "text/rtf"},
          {"public.png", "image/png"},
          {"image/jpeg", "image/jpeg"},
          {"org.corvale.Corvale.clipboard-origin", "org.corvale.Corvale.clipboard-origin"},
          {"application/x-custom", "application/x-custom"}}},
        {"hint and uri list are flagged",
         {"x-kde-passwordManagerHint", "text/uri-list", "UTF8_STRING"},
         {{text, "UTF8_STRING"}},
         true,
         true},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatPlan plan = planFormats(c.targets);
        EXPECT_EQ(plan.readings, c.readings);
        // The flags are checked in every row, so a row without the hint or the URI list also
        // proves that neither is raised by mistake.
        EXPECT_EQ(plan.hasPasswordManagerHint, c.hint);
        EXPECT_EQ(plan.hasUriList, c.uriList);
    }
}

// The chosen text keeps the place of its own format in the list: with "STRING" last, the image
// comes before the text although "text/plain" was offered first. The charset case shows that a
// foreign charset is neither UTF-8 nor legacy text, so it is planned beside "TEXT" as a type of
// its own.
TEST(ClipboardFormatsTest, ReadsOneLegacyTextFormatOnlyWithoutAUtf8Format) {
    const std::string text = "public.utf8-plain-text";
    const PlanCase cases[] = {
        {"string before text before plain text",
         {"text/plain", "TEXT", "image/png", "STRING"},
         {{"public.png", "image/png"}, {text, "STRING", Conversion::latin1ToUtf8}}},
        {"text before plain text", {"text/plain", "TEXT"}, {{text, "TEXT", Conversion::textReply}}},
        {"plain text in any case", {"COMPOUND_TEXT", " Text/Plain"}, {{text, " Text/Plain", Conversion::utf8OrLatin1}}},
        {"compound text is never read", {"COMPOUND_TEXT", "text/html"}, {{"public.html", "text/html"}}},
        {"a utf-8 target wins over all of them",
         {"STRING", "TEXT", "text/plain", "UTF8_STRING"},
         {{text, "UTF8_STRING"}}},
        {"a charset other than utf-8 is no plain text",
         {"text/plain;charset=iso-8859-1", "TEXT"},
         {{"text/plain;charset=iso-8859-1", "text/plain;charset=iso-8859-1"}, {text, "TEXT", Conversion::textReply}}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planFormats(c.targets).readings, c.readings);
    }
}

TEST(ClipboardFormatsTest, NamesAreUtf8OrElseLatin1AndAreOfferedAgainUnderTheirOwnName) {
    struct NameCase {
        const char* name;
        std::string rawName;
        std::string text;
    };
    // A hex escape takes in every hex digit that follows it, so a new row must not put a letter
    // from a to f directly after one. In the last row 0xA9 cannot start a UTF-8 character, so both
    // bytes are read as Latin-1 and become two bytes each.
    const NameCase cases[] = {
        {"ascii", "application/x-custom", "application/x-custom"},
        {"latin-1", "application/x-caf\xE9", "application/x-caf\xC3\xA9"},
        {"utf-8", "application/x-caf\xC3\xA9", "application/x-caf\xC3\xA9"},
        {"utf-8 beyond latin-1", "application/x-\xE2\x82\xAC", "application/x-\xE2\x82\xAC"},
        {"a lone continuation byte", "x-\xA9\x80", "x-\xC2\xA9\xC2\x80"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatNameText(c.rawName), c.text);
        // None of these names has a translation, so the type is simply the decoded name.
        EXPECT_EQ(representationTypeOf(c.rawName), c.text);
        // Writing the representation back offers the name it was read from.
        NewPasteboardItem item;
        ASSERT_TRUE(item.setData(bytesOf("data"), c.text));
        std::vector<std::string> served;
        for (const ServedFormat& format : servedFormats({item}))
            served.push_back(format.name);
        // For a name read as Latin-1 the match is the second served name, the Latin-1 form; for a
        // name that was UTF-8 it is the first.
        EXPECT_NE(std::ranges::find(served, c.rawName), served.end());
        // Equality also rules out additional formats and fixes the order, UTF-8 name first.
        EXPECT_EQ(served, formatNamesOf(c.text));
    }
    EXPECT_EQ(formatNamesOf("caf\xC3\xA9"), (std::vector<std::string>{"caf\xC3\xA9", "caf\xE9"}));
    // The euro sign has no Latin-1 byte, so the UTF-8 name stands alone.
    EXPECT_EQ(formatNamesOf("x-\xE2\x82\xAC"), std::vector<std::string>{"x-\xE2\x82\xAC"});
    EXPECT_EQ(formatNamesOf("public.html-like"), std::vector<std::string>{"public.html-like"});
}

TEST(ClipboardFormatsTest, ConvertsLatin1) {
    // 0xFF is the highest Latin-1 value and becomes 0xC3 0xBF, the last pair the reverse
    // conversion accepts.
    EXPECT_EQ(latin1ToUtf8(Bytes{'a', 0xE9, 0xFF}), bytesOf("a\xC3\xA9\xC3\xBF"));
    EXPECT_EQ(utf8ToLatin1(bytesOf("a\xC3\xA9\xC3\xBF")), (Bytes{'a', 0xE9, 0xFF}));
    EXPECT_EQ(utf8ToLatin1(bytesOf("\xE2\x82\xAC")), std::nullopt);  // the euro sign is not Latin-1
    // A lead byte without its continuation is not valid UTF-8, so it gives nothing rather than a
    // partial character.
    EXPECT_EQ(utf8ToLatin1(Bytes{0xC3}), std::nullopt);
}

// Merges two items that overlap on purpose: both have a file URL, which must be combined, and both
// have HTML, where the first must win.
TEST(ClipboardFormatsTest, ServesEveryRepresentationUnderItsNames) {
    NewPasteboardItem first;
    ASSERT_TRUE(first.setString("caf\xC3\xA9", "public.utf8-plain-text"));
    ASSERT_TRUE(first.setString("<i>x</i>", "public.html"));
    ASSERT_TRUE(first.setString("file:///a", "public.file-url"));
    // Only the type of this marker matters; the bytes of the hint are fixed by the code that
    // serves it.
    ASSERT_TRUE(first.setString("", "org.nspasteboard.ConcealedType"));
    NewPasteboardItem second;
    ASSERT_TRUE(second.setString("file:///b", "public.file-url"));
    ASSERT_TRUE(second.setString("ignored", "public.html"));

    const auto data = [](Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); };
    // The order is part of the expectation. The hint leads although its marker was set last, and
    // the file lists close although a file URL came before it.
    const std::vector<ServedFormat> expected{
        {"x-kde-passwordManagerHint", data(bytesOf("secret"))},
        {"UTF8_STRING", data(bytesOf("caf\xC3\xA9"))},
        {"text/plain;charset=utf-8", data(bytesOf("caf\xC3\xA9"))},
        {"STRING", data(Bytes{'c', 'a', 'f', 0xE9})},
        {"TEXT", data(bytesOf("caf\xC3\xA9"))},
        {"text/plain", data(bytesOf("caf\xC3\xA9"))},
        {"text/html", data(bytesOf("<i>x</i>"))},
        {"text/uri-list", data(bytesOf("file:///a\r\nfile:///b\r\n"))},
        {"x-special/gnome-copied-files", data(bytesOf("copy\nfile:///a\nfile:///b"))},
    };
    // The expected buffers are separate allocations, which works because `ServedFormat` compares
    // bytes when the pointers differ.
    EXPECT_EQ(servedFormats({first, second}), expected);

    // Text beyond Latin-1 must lose "STRING" altogether instead of being offered there with
    // characters missing.
    NewPasteboardItem euro;
    ASSERT_TRUE(euro.setString("\xE2\x82\xAC", "public.utf8-plain-text"));
    for (const ServedFormat& served : servedFormats({euro}))
        EXPECT_NE(served.name, "STRING");
}

// Ties two translations together: a type added to one without the other would name a MIME type
// that no reader is offered.
TEST(ClipboardFormatsTest, ServesEveryTranslatedTypeUnderItsMimeType) {
    // The MIME type the menus name for a stored type is one that readers are offered it under.
    for (const char* type :
         {"public.utf8-plain-text", "public.html", "public.rtf", "public.png", "public.file-url", "image/jpeg"}) {
        SCOPED_TRACE(type);
        const std::optional<std::string> mimeType = mimeTypeOfPasteboardType(type);
        ASSERT_TRUE(mimeType);
        NewPasteboardItem item;
        // Every type gets the same bytes, since only the served names are examined.
        ASSERT_TRUE(item.setData(bytesOf("file:///tmp/a"), type));
        const std::vector<ServedFormat> served = servedFormats({item});
        EXPECT_TRUE(std::ranges::any_of(served, [&](const ServedFormat& format) {
            // Cuts parameters off before comparing, so "text/plain;charset=utf-8" counts as
            // "text/plain". Without a semicolon, `find` returns npos and the whole name is kept.
            return format.name.substr(0, format.name.find(';')) == *mimeType;
        }));
    }
}

struct SharingCase {
    const char* name;
    std::string text;
    std::size_t buffers;  // distinct buffers behind the text formats
};

TEST(ClipboardFormatsTest, TextFormatsShareOneBufferUnlessLatin1DiffersFromUtf8) {
    // The second buffer in the middle row is the one for "STRING", where 0xC3 0xA9 shrinks to
    // 0xE9. The last row has one buffer because "STRING" is not served at all.
    const SharingCase cases[] = {
        {"ASCII", "plain words", 1},
        {"Latin-1 beyond ASCII", "caf\xC3\xA9", 2},
        {"beyond Latin-1 (no STRING)", "\xE2\x82\xAC", 1},
    };
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewPasteboardItem item;
        ASSERT_TRUE(item.setString(c.text, "public.utf8-plain-text"));
        const std::vector<ServedFormat> served = servedFormats({item});
        std::vector<const Bytes*> buffers;
        for (const ServedFormat& format : served) {
            // Compares addresses, not contents, so a needless copy of the same bytes raises the
            // count and fails the test.
            if (std::ranges::find(buffers, format.data.get()) == buffers.end()) buffers.push_back(format.data.get());
        }
        EXPECT_EQ(buffers.size(), c.buffers);
        // With no sensitive marker there is no hint, so the first format is "UTF8_STRING" and
        // holds the text unchanged.
        EXPECT_EQ(*served.front().data, bytesOf(c.text));
    }
}

}  // namespace
}  // namespace corvale
