#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"

#include "CorvaleCore/platform/PasteboardMimeTypes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvale::x11 {
namespace {

using Conversion = TargetConversion;

struct PlanCase {
    const char* name;
    std::vector<std::string> targets;
    std::vector<TargetReading> readings;
    bool hint = false;
    bool uriList = false;
};

TEST(X11ClipboardFormatsTest, PlansTheTargetsToRead) {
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
        const TargetPlan plan = planTargets(c.targets);
        EXPECT_EQ(plan.readings, c.readings);
        EXPECT_EQ(plan.hasPasswordManagerHint, c.hint);
        EXPECT_EQ(plan.hasUriList, c.uriList);
    }
}

TEST(X11ClipboardFormatsTest, ReadsOneLegacyTextTargetOnlyWithoutAUtf8Target) {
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
        EXPECT_EQ(planTargets(c.targets).readings, c.readings);
    }

    EXPECT_EQ(acceptedReplyTypes({text, "TEXT", Conversion::textReply}),
              (std::vector<std::string>{"TEXT", "UTF8_STRING", "STRING", "COMPOUND_TEXT"}));
    EXPECT_EQ(acceptedReplyTypes({text, "text/plain", Conversion::utf8OrLatin1}),
              std::vector<std::string>{"text/plain"});
    EXPECT_EQ(acceptedReplyTypes({"public.html", "text/html"}), std::vector<std::string>{"text/html"});
}

struct ReplyCase {
    const char* name;
    Conversion conversion;
    std::string replyType;
    Bytes data;
    std::optional<Bytes> expected;
};

TEST(X11ClipboardFormatsTest, ConvertsTextByWhatTheReplySays) {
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

TEST(X11ClipboardFormatsTest, AtomNamesAreUtf8OrElseLatin1AndAreOfferedAgainUnderTheirOwnName) {
    struct NameCase {
        const char* name;
        std::string atomName;
        std::string text;
    };
    const NameCase cases[] = {
        {"ascii", "application/x-custom", "application/x-custom"},
        {"latin-1", "application/x-caf\xE9", "application/x-caf\xC3\xA9"},
        {"utf-8", "application/x-caf\xC3\xA9", "application/x-caf\xC3\xA9"},
        {"utf-8 beyond latin-1", "application/x-\xE2\x82\xAC", "application/x-\xE2\x82\xAC"},
        {"a lone continuation byte", "x-\xA9\x80", "x-\xC2\xA9\xC2\x80"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(atomNameText(c.atomName), c.text);
        EXPECT_EQ(representationTypeOf(c.atomName), c.text);
        // Writing the representation back offers the name it was read from.
        NewPasteboardItem item;
        ASSERT_TRUE(item.setData(bytesOf("data"), c.text));
        std::vector<std::string> served;
        for (const ServedTarget& target : servedTargets({item})) {
            EXPECT_EQ(target.replyType, target.target);
            served.push_back(target.target);
        }
        EXPECT_NE(std::ranges::find(served, c.atomName), served.end());
        EXPECT_EQ(served, atomNamesOf(c.text));
    }
    EXPECT_EQ(atomNamesOf("caf\xC3\xA9"), (std::vector<std::string>{"caf\xC3\xA9", "caf\xE9"}));
    EXPECT_EQ(atomNamesOf("x-\xE2\x82\xAC"), std::vector<std::string>{"x-\xE2\x82\xAC"});
    EXPECT_EQ(atomNamesOf("public.html-like"), std::vector<std::string>{"public.html-like"});
}

TEST(X11ClipboardFormatsTest, ConvertsLatin1) {
    EXPECT_EQ(latin1ToUtf8(Bytes{'a', 0xE9, 0xFF}), bytesOf("a\xC3\xA9\xC3\xBF"));
    EXPECT_EQ(utf8ToLatin1(bytesOf("a\xC3\xA9\xC3\xBF")), (Bytes{'a', 0xE9, 0xFF}));
    EXPECT_EQ(utf8ToLatin1(bytesOf("\xE2\x82\xAC")), std::nullopt);  // the euro sign is not Latin-1
    EXPECT_EQ(utf8ToLatin1(Bytes{0xC3}), std::nullopt);
}

TEST(X11ClipboardFormatsTest, ServesEveryRepresentationUnderItsX11Names) {
    NewPasteboardItem first;
    ASSERT_TRUE(first.setString("caf\xC3\xA9", "public.utf8-plain-text"));
    ASSERT_TRUE(first.setString("<i>x</i>", "public.html"));
    ASSERT_TRUE(first.setString("file:///a", "public.file-url"));
    ASSERT_TRUE(first.setString("", "org.nspasteboard.ConcealedType"));
    NewPasteboardItem second;
    ASSERT_TRUE(second.setString("file:///b", "public.file-url"));
    ASSERT_TRUE(second.setString("ignored", "public.html"));

    const auto data = [](Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); };
    const std::vector<ServedTarget> expected{
        {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", data(bytesOf("secret"))},
        {"UTF8_STRING", "UTF8_STRING", data(bytesOf("caf\xC3\xA9"))},
        {"text/plain;charset=utf-8", "text/plain;charset=utf-8", data(bytesOf("caf\xC3\xA9"))},
        {"STRING", "STRING", data(Bytes{'c', 'a', 'f', 0xE9})},
        {"TEXT", "UTF8_STRING", data(bytesOf("caf\xC3\xA9"))},
        {"text/html", "text/html", data(bytesOf("<i>x</i>"))},
        {"text/uri-list", "text/uri-list", data(bytesOf("file:///a\r\nfile:///b\r\n"))},
        {"x-special/gnome-copied-files", "x-special/gnome-copied-files", data(bytesOf("copy\nfile:///a\nfile:///b"))},
    };
    EXPECT_EQ(servedTargets({first, second}), expected);

    NewPasteboardItem euro;
    ASSERT_TRUE(euro.setString("\xE2\x82\xAC", "public.utf8-plain-text"));
    for (const ServedTarget& served : servedTargets({euro}))
        EXPECT_NE(served.target, "STRING");
}

TEST(X11ClipboardFormatsTest, ServesEveryTranslatedTypeUnderItsMimeType) {
    // The MIME type the menus name for a stored type is one that X11 readers are offered it under.
    for (const char* type :
         {"public.utf8-plain-text", "public.html", "public.rtf", "public.png", "public.file-url", "image/jpeg"}) {
        SCOPED_TRACE(type);
        const std::optional<std::string> mimeType = mimeTypeOfPasteboardType(type);
        ASSERT_TRUE(mimeType);
        NewPasteboardItem item;
        ASSERT_TRUE(item.setData(bytesOf("file:///tmp/a"), type));
        const std::vector<ServedTarget> served = servedTargets({item});
        EXPECT_TRUE(std::ranges::any_of(served, [&](const ServedTarget& target) {
            return target.target.substr(0, target.target.find(';')) == *mimeType;
        }));
    }
}

struct SharingCase {
    const char* name;
    std::string text;
    std::size_t buffers;  // distinct buffers behind the text targets
};

TEST(X11ClipboardFormatsTest, TextTargetsShareOneBufferUnlessLatin1DiffersFromUtf8) {
    const SharingCase cases[] = {
        {"ASCII", "plain words", 1},
        {"Latin-1 beyond ASCII", "caf\xC3\xA9", 2},
        {"beyond Latin-1 (no STRING)", "\xE2\x82\xAC", 1},
    };
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewPasteboardItem item;
        ASSERT_TRUE(item.setString(c.text, "public.utf8-plain-text"));
        const std::vector<ServedTarget> served = servedTargets({item});
        std::vector<const Bytes*> buffers;
        for (const ServedTarget& target : served) {
            if (std::ranges::find(buffers, target.data.get()) == buffers.end()) buffers.push_back(target.data.get());
        }
        EXPECT_EQ(buffers.size(), c.buffers);
        EXPECT_EQ(*served.front().data, bytesOf(c.text));
    }
}

}  // namespace
}  // namespace corvale::x11
