#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"

#include <gtest/gtest.h>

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

TEST(X11ClipboardFormatsTest, ParsesUriListsAndConvertsLatin1) {
    EXPECT_EQ(parseUriList(bytesOf("# comment\r\nfile:///a\r\n\r\n  \nfile:///b%20c\nfile:///d")),
              (std::vector<std::string>{"file:///a", "file:///b%20c", "file:///d"}));
    EXPECT_TRUE(parseUriList(bytesOf("#only a comment\n")).empty());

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

    const std::vector<ServedTarget> expected{
        {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", bytesOf("secret")},
        {"UTF8_STRING", "UTF8_STRING", bytesOf("caf\xC3\xA9")},
        {"text/plain;charset=utf-8", "text/plain;charset=utf-8", bytesOf("caf\xC3\xA9")},
        {"STRING", "STRING", Bytes{'c', 'a', 'f', 0xE9}},
        {"TEXT", "UTF8_STRING", bytesOf("caf\xC3\xA9")},
        {"text/html", "text/html", bytesOf("<i>x</i>")},
        {"text/uri-list", "text/uri-list", bytesOf("file:///a\r\nfile:///b\r\n")},
        {"x-special/gnome-copied-files", "x-special/gnome-copied-files", bytesOf("copy\nfile:///a\nfile:///b")},
    };
    EXPECT_EQ(servedTargets({first, second}), expected);

    NewPasteboardItem euro;
    ASSERT_TRUE(euro.setString("\xE2\x82\xAC", "public.utf8-plain-text"));
    for (const ServedTarget& served : servedTargets({euro}))
        EXPECT_NE(served.target, "STRING");
}

}  // namespace
}  // namespace corvale::x11
