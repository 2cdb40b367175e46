/*
 * Checks how a clipboard snapshot is read: which kind, text, raw type, files, origin and preview
 * follow from its pasteboard items, and when it counts as sensitive or as equal in content to
 * another. Small helpers build the snapshots from literals, and table loops run the same
 * expectations over many inputs. Image data and origin come from the first pasteboard item alone,
 * while the file list and sensitivity take in all of them.
 */
#include "CorvaleCore/model/ClipboardItem.h"

#include "CorvaleCore/runtime/Localization.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using Kind = ClipboardItem::Kind;
using Content = ClipboardItem::Content;
using Representation = ClipboardItem::Representation;

// The data is a view with a length, so a std::string holding NUL bytes arrives whole, while a
// plain literal would end at its first NUL.
Representation rep(std::string type, std::string_view data) { return Representation{std::move(type), bytesOf(data)}; }

// Each call draws a new random id under the same fixed date, so tests that need a known id or
// different dates call a constructor themselves.
ClipboardItem itemOf(std::vector<Content> contents, bool isSensitive = false) {
    return ClipboardItem(Uuid::random(), Date{700000000.5}, std::move(contents), isSensitive);
}

Content fileItem(std::string_view url) { return Content{{rep("public.file-url", url)}}; }

TEST(ClipboardItemTest, KindRawValues) {
    for (const auto& [kind, raw] : {std::pair{Kind::text, "text"}, {Kind::image, "image"}, {Kind::other, "other"}}) {
        EXPECT_EQ(ClipboardItem::rawValue(kind), raw);
        EXPECT_EQ(ClipboardItem::kindFromRawValue(raw), kind);
    }
    // The match is exact, including case, and an unknown or empty raw value gives nothing instead
    // of falling back to Kind::other.
    EXPECT_EQ(ClipboardItem::kindFromRawValue("Text"), std::nullopt);
    EXPECT_EQ(ClipboardItem::kindFromRawValue(""), std::nullopt);
}

TEST(ClipboardItemTest, OriginTypeCarriesTheApplicationIdentifier) {
    // Written out as a literal because tests that build contents from the constant would still
    // pass if its value changed.
    EXPECT_EQ(ClipboardItem::originPasteboardType, "org.corvale.Corvale.clipboard-origin");
}

TEST(ClipboardItemTest, SensitiveMarkerForcesSensitivity) {
    // The marker's presence is enough: its data is empty here and the constructor's flag is false.
    EXPECT_TRUE(
        itemOf({Content{{rep("public.utf8-plain-text", "pw"), rep("com.agilebits.onepassword", "")}}}).isSensitive());
    // A marker on the second pasteboard item makes the whole snapshot sensitive.
    EXPECT_TRUE(itemOf({Content{{rep("public.utf8-plain-text", "a")}},
                        Content{{rep("org.nspasteboard.ConcealedType", "secret")}}})
                    .isSensitive());
    // Without a marker the flag decides, and a default-constructed snapshot is not sensitive.
    EXPECT_TRUE(itemOf({Content{{rep("public.utf8-plain-text", "a")}}}, true).isSensitive());
    EXPECT_FALSE(itemOf({Content{{rep("public.utf8-plain-text", "a")}}}).isSensitive());
    EXPECT_FALSE(ClipboardItem().isSensitive());
}

// Of a file item, capture reads and the history keeps only what describes the file; the file's
// contents in other formats are read from the file itself when needed.
TEST(ClipboardItemTest, TypesThatDescribeAFile) {
    struct Case {
        std::string_view type;
        bool describesFile;
        bool isFileManagerType;
    };
    // The comparison is exact and case-sensitive, except that file manager types match by the
    // prefix "com.apple.finder." with its final dot: the bare prefix matches,
    // "com.apple.findernode" does not. In this table each file manager type also describes a file,
    // but the file URL and the sensitivity markers do so without being file manager types.
    for (const Case& c : {
             Case{"public.file-url", true, false},
             Case{"org.nspasteboard.ConcealedType", true, false},
             Case{"com.agilebits.onepassword", true, false},
             Case{"com.apple.finder.noderef", true, true},
             Case{"com.apple.finder.", true, true},
             Case{"com.apple.findernode", false, false},
             Case{"com.apple.FINDER.noderef", false, false},
             Case{"public.file-url.extra", false, false},
             Case{"text/uri-list", false, false},
             Case{"public.utf8-plain-text", false, false},
             Case{"public.png", false, false},
             Case{"org.corvale.Corvale.clipboard-origin", false, false},
             Case{"", false, false},
         }) {
        EXPECT_EQ(ClipboardItem::describesFile(c.type), c.describesFile) << c.type;
        EXPECT_EQ(ClipboardItem::isFileManagerPasteboardType(c.type), c.isFileManagerType) << c.type;
    }
}

// The rows fill in values for other kinds too, to show that the kind alone selects which are used.
// When a needed one is missing the result is an empty list, not an item with empty data; for
// Kind::other both the type and the data are needed.
TEST(ClipboardItemTest, SingleValueContents) {
    const std::optional<std::string> text = "héllo";
    const std::optional<Bytes> png = bytesOf("\x89PNG");
    const std::optional<std::string> rawType = "public.rtf";
    const std::optional<Bytes> rawData = bytesOf("{\\rtf1}");
    struct Case {
        Kind kind;
        std::optional<std::string> text;
        std::optional<Bytes> image;
        std::optional<std::string> rawType;
        std::optional<Bytes> rawData;
        std::vector<Content> expected;
    };
    for (const Case& c : {
             Case{Kind::text, text, png, rawType, rawData, {Content{{rep("public.utf8-plain-text", "héllo")}}}},
             Case{Kind::text, std::nullopt, png, rawType, rawData, {}},
             Case{Kind::image, text, png, rawType, rawData, {Content{{rep("public.png", "\x89PNG")}}}},
             Case{Kind::image, text, std::nullopt, rawType, rawData, {}},
             Case{Kind::other, text, png, rawType, rawData, {Content{{rep("public.rtf", "{\\rtf1}")}}}},
             Case{Kind::other, text, png, rawType, std::nullopt, {}},
             Case{Kind::other, text, png, std::nullopt, rawData, {}},
         }) {
        EXPECT_EQ(ClipboardItem::singleValueContents(c.kind, c.text, c.image, c.rawType, c.rawData), c.expected)
            << ClipboardItem::rawValue(c.kind);
    }
    const Uuid id = Uuid::random();
    // The raw type is itself a marker, so the snapshot turns out sensitive although the flag is
    // false. Bytes{} is present but empty, unlike std::nullopt, so a content item is still made
    // from it.
    const ClipboardItem item(id, Kind::other, Date{5}, std::nullopt, std::nullopt,
                             std::string(ClipboardItem::concealedPasteboardType), Bytes{}, false);
    EXPECT_EQ(item.id(), id);
    EXPECT_EQ(item.date(), Date{5});
    EXPECT_TRUE(item.isSensitive());
}

TEST(ClipboardItemTest, ContentLookups) {
    // The repeated type tells two lookups apart: data() gives the first entry, payloadByType()
    // keeps the last. The marker is left out of the payload, while the empty text stays as an
    // entry with no bytes.
    const Content content{{rep("public.html", "<b>1</b>"), rep("public.html", "<b>2</b>"),
                           rep("org.nspasteboard.ConcealedType", "secret"), rep("public.utf8-plain-text", "")}};
    ASSERT_NE(content.data("public.html"), nullptr);
    EXPECT_EQ(*content.data("public.html"), bytesOf("<b>1</b>"));
    EXPECT_EQ(content.data("public.HTML"), nullptr);
    EXPECT_TRUE(content.hasSensitiveMarker());
    EXPECT_EQ(content.payloadByType(),
              (std::map<std::string, Bytes>{{"public.html", bytesOf("<b>2</b>")}, {"public.utf8-plain-text", {}}}));
    EXPECT_FALSE(Content{{rep("public.html", "x")}}.hasSensitiveMarker());
}

TEST(ClipboardItemTest, NoPasteboardItems) {
    // With nothing to read, the lookups report absence through std::nullopt, null or an empty
    // list, and the kind falls back to Kind::other.
    const ClipboardItem item = itemOf({});
    EXPECT_EQ(item.text(), std::nullopt);
    EXPECT_EQ(item.kind(), Kind::other);
    EXPECT_EQ(item.rawType(), std::nullopt);
    EXPECT_EQ(item.rawData(), nullptr);
    EXPECT_EQ(item.imageData(), nullptr);
    EXPECT_TRUE(item.fileURLs().empty());
    EXPECT_EQ(item.clipboardOrigin(), std::nullopt);
    EXPECT_EQ(item.preview(), "Clipboard Item");
}

// Each row is one pasteboard item with its representations in order. Rows of Kind::other expect
// the first type that is not a marker as the raw type, and a row with nothing but a marker expects
// none.
TEST(ClipboardItemTest, TextAndKindRules) {
    struct Case {
        const char* name;
        std::vector<Representation> firstItem;
        std::optional<std::string> text;
        Kind kind;
        std::optional<std::string> rawType;
    };
    // The length is passed because the bytes contain NUL. Without a byte order mark the text is
    // read as big-endian: 00 68 00 69 is "hi".
    const std::string utf16BigEndian("\0h\0i", 4);
    // The mark FF FE selects little-endian and is not part of the result, so 68 00 E9 00 becomes
    // "hé".
    const std::string utf16LittleEndianWithMark("\xFF\xFEh\0\xE9\0", 6);
    const std::string utf16BigEndianWithMark("\xFE\xFF\0o\0k", 6);
    // Text that cannot be decoded is dropped whole rather than repaired: three bytes are no whole
    // number of UTF-16 units, D800 before "a" is an unpaired surrogate, and C0 AF is an overlong
    // "/". When UTF-8 data is present but invalid, valid UTF-16 next to it is not used, and the
    // PNG then decides the kind. With a file URL the text stays readable, yet the kind is
    // Kind::other.
    for (const Case& c : {
             Case{"utf8", {rep("public.utf8-plain-text", "hello")}, "hello", Kind::text, std::nullopt},
             Case{"empty utf8", {rep("public.utf8-plain-text", "")}, "", Kind::text, std::nullopt},
             Case{"utf16 without mark",
                  {rep("public.utf16-external-plain-text", utf16BigEndian)},
                  "hi",
                  Kind::text,
                  std::nullopt},
             Case{"utf16 little endian",
                  {rep("public.utf16-external-plain-text", utf16LittleEndianWithMark)},
                  "hé",
                  Kind::text,
                  std::nullopt},
             Case{"utf16 big endian mark",
                  {rep("public.utf16-external-plain-text", utf16BigEndianWithMark)},
                  "ok",
                  Kind::text,
                  std::nullopt},
             Case{"odd utf16",
                  {rep("public.utf16-external-plain-text", std::string("\0h\0", 3))},
                  std::nullopt,
                  Kind::other,
                  "public.utf16-external-plain-text"},
             Case{"lone surrogate",
                  {rep("public.utf16-external-plain-text", std::string("\xD8\x00\0a", 4))},
                  std::nullopt,
                  Kind::other,
                  "public.utf16-external-plain-text"},
             Case{"invalid utf8 does not fall back to utf16",
                  {rep("public.utf8-plain-text", "\xC3\x28"), rep("public.utf16-external-plain-text", utf16BigEndian),
                   rep("public.png", "png")},
                  std::nullopt,
                  Kind::image,
                  std::nullopt},
             Case{"overlong utf8",
                  {rep("public.utf8-plain-text", "\xC0\xAF")},
                  std::nullopt,
                  Kind::other,
                  "public.utf8-plain-text"},
             Case{"file url wins over text",
                  {rep("public.utf8-plain-text", "a"), rep("public.file-url", "file:///tmp/a")},
                  "a",
                  Kind::other,
                  "public.utf8-plain-text"},
             Case{"mime image",
                  {rep("text/x-moz-url", "x"), rep("image/jpeg", "jpg")},
                  std::nullopt,
                  Kind::image,
                  std::nullopt},
             Case{"gif identifier", {rep("com.compuserve.gif", "gif")}, std::nullopt, Kind::image, std::nullopt},
             Case{"unregistered type",
                  {rep("com.example.picture", "x")},
                  std::nullopt,
                  Kind::other,
                  "com.example.picture"},
             Case{"markers only",
                  {rep("org.nspasteboard.ConcealedType", "secret")},
                  std::nullopt,
                  Kind::other,
                  std::nullopt},
             Case{"marker before payload",
                  {rep("com.agilebits.onepassword", ""), rep("com.example.data", "d")},
                  std::nullopt,
                  Kind::other,
                  "com.example.data"},
         }) {
        const ClipboardItem item = itemOf({Content{c.firstItem}});
        EXPECT_EQ(item.text(), c.text) << c.name;
        EXPECT_EQ(item.kind(), c.kind) << c.name;
        EXPECT_EQ(item.rawType(), c.rawType) << c.name;
        // Raw type and raw data come together: the data is non-null exactly when a type is
        // expected.
        EXPECT_EQ(item.rawData() != nullptr, c.rawType.has_value()) << c.name;
    }
}

TEST(ClipboardItemTest, ImageDataAndOriginComeFromTheFirstItemOnly) {
    const ClipboardItem item =
        itemOf({Content{{rep("public.png", "png1"), rep(std::string(ClipboardItem::originPasteboardType), "token")}},
                Content{{rep("public.png", "png2")}}});
    ASSERT_NE(item.imageData(), nullptr);
    EXPECT_EQ(*item.imageData(), bytesOf("png1"));
    EXPECT_EQ(item.clipboardOrigin(), "token");
    // The origin sits on the second item, where it is not looked for.
    const ClipboardItem secondOnly = itemOf(
        {Content{{rep("public.html", "h")}}, Content{{rep(std::string(ClipboardItem::originPasteboardType), "t")}}});
    EXPECT_EQ(secondOnly.clipboardOrigin(), std::nullopt);
    // The byte FF is never valid in UTF-8, so the token counts as absent.
    const ClipboardItem badToken = itemOf({Content{{rep(std::string(ClipboardItem::originPasteboardType), "\xFF")}}});
    EXPECT_EQ(badToken.clipboardOrigin(), std::nullopt);
}

TEST(ClipboardItemTest, FileUrlsTakeEachItemsFirstFileUrl) {
    // Five items give two files. An item contributes only through its first file URL entry: the
    // second item starts with a web URL and is skipped, although a valid entry follows. Items
    // without a URL or with an unparsable one are skipped too, and the order of the rest is kept.
    const ClipboardItem item = itemOf({
        Content{{rep("public.file-url", "file:///home/u/a%20b.txt"), rep("public.file-url", "file:///ignored")}},
        Content{{rep("public.file-url", "https://example.com/x"), rep("public.file-url", "file:///not-tried")}},
        Content{{rep("public.utf8-plain-text", "no url")}},
        Content{{rep("public.file-url", "\xFF")}},
        Content{{rep("public.file-url", "file://localhost/srv/c")}},
    });
    const auto files = item.fileURLs();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path(), "/home/u/a b.txt");
    EXPECT_EQ(files[1].path(), "/srv/c");
}

TEST(ClipboardItemTest, Previews) {
    const std::string hundred(100, 'x');
    const std::string combining = "e\xCC\x81";  // "e" with a combining acute accent: one character
    // 81 clusters of 3 bytes make 243 bytes, of which 80 clusters or 240 bytes should remain. A
    // limit of 80 code points would stop after 40 clusters.
    std::string eightyOneAccented;
    for (int index = 0; index < 81; ++index)
        eightyOneAccented += combining;
    const auto text = [](std::string_view value) { return Content{{rep("public.utf8-plain-text", value)}}; };
    struct Case {
        const char* name;
        std::vector<Content> items;
        std::string preview;
    };
    // The first rows pin down what ends a line: LF, CR LF, form feed, U+0085, U+2028 and U+2029.
    // No-break and em spaces are trimmed like ordinary ones. In a raw type each line break
    // character turns into one space, so the trailing CR LF leaves two. The last rows show that
    // several items, not all of them files, are titled by the first item with the count in front.
    for (const Case& c : {
             Case{"spaces only", {text("   \t ")}, "Empty Text"},
             Case{"blank first line", {text("\nsecond line")}, "Empty Text"},
             Case{"trimmed first line", {text("  first line\t\nsecond")}, "first line"},
             Case{"carriage return", {text("one\r\ntwo")}, "one"},
             Case{"line separator", {text("one\xE2\x80\xA8two")}, "one"},
             Case{"paragraph separator", {text("one\xE2\x80\xA9two")}, "one"},
             Case{"next line", {text("one\xC2\x85two")}, "one"},
             Case{"form feed", {text("one\ftwo")}, "one"},
             Case{"no-break space trimmed", {text("\xC2\xA0word\xE2\x80\x83")}, "word"},
             Case{"hundred characters", {text(hundred)}, std::string(80, 'x')},
             Case{"grapheme clusters", {text(eightyOneAccented)}, eightyOneAccented.substr(0, 80 * combining.size())},
             Case{"image", {Content{{rep("image/bmp", "b")}}}, "Image"},
             Case{"rich text",
                  {Content{{rep("com.example", "x"), rep("public.rtf", "r"), rep("public.html", "h")}}},
                  "Rich Text"},
             Case{"html", {Content{{rep("com.example", "x"), rep("public.html", "h")}}}, "HTML"},
             Case{"raw type", {Content{{rep("com.example.thing", "x")}}}, "com.example.thing"},
             Case{"raw type with line breaks", {Content{{rep("com.example\nthing\r\n", "x")}}}, "com.example thing  "},
             Case{"file and folder names with line breaks",
                  {fileItem("file:///home/u%0Ax/re%0Aport.pdf")},
                  "re port.pdf — /home/u x"},
             Case{"markers only", {Content{{rep("org.nspasteboard.ConcealedType", "s")}}}, "Clipboard Item"},
             Case{"one file", {fileItem("file:///home/u/report.pdf")}, "report.pdf — /home/u"},
             Case{"folder url", {fileItem("file:///home/u/docs/")}, "docs — /home/u"},
             Case{"two files one folder",
                  {fileItem("file:///home/u/a.txt"), fileItem("file:///home/u/b.txt")},
                  "a.txt and 1 more — /home/u"},
             Case{"files in two folders",
                  {fileItem("file:///home/u/a.txt"), fileItem("file:///tmp/b.txt"), fileItem("file:///tmp/c.txt")},
                  "a.txt and 2 more — Multiple Folders"},
             Case{"web url is not a file", {fileItem("https://example.com/a")}, "public.file-url"},
             Case{"text then file", {text("Hello\nworld"), fileItem("file:///tmp/a")}, "2 items: Hello"},
             Case{"one file of two items is no file list",
                  {fileItem("file:///tmp/a"), fileItem("http://x/")},
                  "2 items: public.file-url"},
         }) {
        EXPECT_EQ(itemOf(c.items).preview(), c.preview) << c.name;
    }
}

TEST(ClipboardItemTest, HasSameContent) {
    // These two differ in id, date and the order of representations; hasSameContent() looks past
    // all three, while full equality tells them apart.
    const ClipboardItem first(Uuid::random(), Date{1},
                              {Content{{rep("public.html", "h"), rep("public.utf8-plain-text", "t")}}}, false);
    const ClipboardItem reordered(Uuid::random(), Date{2},
                                  {Content{{rep("public.utf8-plain-text", "t"), rep("public.html", "h")}}}, false);
    EXPECT_TRUE(first.hasSameContent(reordered));
    EXPECT_NE(first, reordered);

    // Sensitivity is part of the comparison, the marker itself is not: the marked snapshot differs
    // from a plain one but matches the same contents created with the flag set.
    const ClipboardItem marked(
        Uuid::random(), Date{2},
        {Content{{rep("public.utf8-plain-text", "t"), rep("public.html", "h"), rep("com.agilebits.onepassword", "")}}},
        false);
    EXPECT_FALSE(first.hasSameContent(marked));
    EXPECT_TRUE(ClipboardItem(Uuid::random(), Date{3}, first.pasteboardItems(), true).hasSameContent(marked));

    const ClipboardItem otherData(Uuid::random(), Date{1},
                                  {Content{{rep("public.html", "H"), rep("public.utf8-plain-text", "t")}}}, false);
    EXPECT_FALSE(first.hasSameContent(otherData));
    // The origin type is no sensitivity marker, so it counts as payload and makes the two differ.
    const ClipboardItem extraType(Uuid::random(), Date{1},
                                  {Content{{rep("public.html", "h"), rep("public.utf8-plain-text", "t"),
                                            rep(std::string(ClipboardItem::originPasteboardType), "token")}}},
                                  false);
    EXPECT_FALSE(first.hasSameContent(extraType));
    // The same content twice is not the same as once; the number of pasteboard items counts.
    const ClipboardItem twoItems(Uuid::random(), Date{1},
                                 {first.pasteboardItems().front(), first.pasteboardItems().front()}, false);
    EXPECT_FALSE(first.hasSameContent(twoItems));
}

}  // namespace
}  // namespace corvale
