/*
 * Checks the URI list parser and the trimming it relies on, with literal inputs.
 */
#include "CorvaleCore/platform/UriList.h"

#include "CorvaleCore/runtime/AsciiText.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(UriListTest, ParsesOneUriALineWithoutCommentsAndBlankLines) {
    // Mixes CRLF and LF, and the last line has no ending at all. The "%20" stays as it is: parsing
    // does not decode URIs.
    EXPECT_EQ(parseUriList(bytesOf("# comment\r\nfile:///a\r\n\r\n  \nfile:///b%20c\nfile:///d")),
              (std::vector<std::string>{"file:///a", "file:///b%20c", "file:///d"}));
    EXPECT_EQ(parseUriList(bytesOf(" \tfile:///e \r\n")), std::vector<std::string>{"file:///e"});
    EXPECT_TRUE(parseUriList(bytesOf("#only a comment\n")).empty());
    // A view without bytes gives an empty list.
    EXPECT_TRUE(parseUriList({}).empty());
}

TEST(UriListTest, AsciiTrimmingDropsOnlyAsciiWhiteSpaceAtTheEnds) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  text/plain \t", "text/plain"},          {"\r\nid\r\n", "id"}, {"a b", "a b"}, {" \t\n", ""}, {"", ""},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // a no-break space is no ASCII white space
    };
    // The text is printed on failure to tell which pair it was.
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(asciiTrimmed(text), trimmed) << text;
}

}  // namespace
}  // namespace corvale
