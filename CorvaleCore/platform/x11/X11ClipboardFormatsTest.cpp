#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"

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
