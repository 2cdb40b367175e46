/*
 * Tests parsing, writing and splitting of file URLs with tables of inputs and expected values.
 * Parsing rows without a path expect a refusal, writing rows are parsed again to prove the round
 * trip, and the component rows cover the root folder and a trailing slash.
 */
#include "CorvaleCore/model/FileUrl.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(FileUrlTest, Parsing) {
    struct Case {
        std::string_view text;
        std::optional<std::string> path;
    };
    // A query and fragment are dropped, but the escaped %3f stays as "?" in the path. Unescaped
    // UTF-8 is accepted, an unescaped space or line feed is not. A user name, a port or another
    // host in the authority leads to refusal, as does a path that is relative or missing.
    for (const Case& c : {
             Case{"file:///home/u/a.txt", "/home/u/a.txt"},
             Case{"FILE://localhost/home/u/a.txt", "/home/u/a.txt"},
             Case{"file://LocalHost/x", "/x"},
             Case{"file:/home/u/a.txt", "/home/u/a.txt"},
             Case{"file:///home/u/My%20Files/%C3%A4.txt", "/home/u/My Files/ä.txt"},
             Case{"file:///home/u/é.txt", "/home/u/é.txt"},
             Case{"file:///tmp/a%3fb?query#fragment", "/tmp/a?b"},
             Case{"file:///tmp/docs/", "/tmp/docs"},
             Case{"file:///", "/"},
             Case{"file://server/share/a", std::nullopt},
             Case{"file://user@localhost/a", std::nullopt},
             Case{"file://localhost:8080/a", std::nullopt},
             Case{"file://localhost", std::nullopt},
             Case{"file:relative/a", std::nullopt},
             Case{"file:///tmp/bad%2", std::nullopt},
             Case{"file:///tmp/bad%zz", std::nullopt},
             Case{"file:///tmp/nul%00byte", std::nullopt},
             Case{"file:///tmp/with space", std::nullopt},
             Case{"file:///tmp/a\n", std::nullopt},
             Case{"https://example.com/a", std::nullopt},
             Case{"/home/u/a.txt", std::nullopt},
             Case{"fi le:///a", std::nullopt},
             Case{"", std::nullopt},
         }) {
        const auto url = FileUrl::parse(c.text);
        EXPECT_EQ(url.has_value(), c.path.has_value()) << c.text;
        // path() strips a trailing slash, so "/tmp/docs" is expected for a folder URL.
        if (url && c.path) {
            EXPECT_EQ(url->path(), *c.path) << c.text;
        }
    }
}

TEST(FileUrlTest, AbsoluteStringPercentEncodesThePath) {
    struct Case {
        std::string_view path;
        std::string_view text;
    };
    // A "%" in a path must be written as %25, or parsing the text would take it for an escape. The
    // FF byte shows that paths need not be valid UTF-8.
    for (const Case& c : {
             Case{"/home/u/a.txt", "file:///home/u/a.txt"},
             Case{"/home/u/My Files/ä#1?.txt", "file:///home/u/My%20Files/%C3%A4%231%3F.txt"},
             Case{"/tmp/50%/a[b]", "file:///tmp/50%25/a%5Bb%5D"},
             Case{"/tmp/keep-._~!$&'()*+,;=:@", "file:///tmp/keep-._~!$&'()*+,;=:@"},
             Case{"/tmp/docs/", "file:///tmp/docs/"},
             Case{"/tmp/\xFF\x01", "file:///tmp/%FF%01"},
         }) {
        const auto url = FileUrl::fromPath(c.path);
        ASSERT_TRUE(url) << c.path;
        EXPECT_EQ(url->absoluteString(), c.text);
        // Compares whole URLs, so a lost trailing slash would fail here although path() hides it.
        EXPECT_EQ(FileUrl::parse(url->absoluteString()), url) << c.text;
    }
    EXPECT_FALSE(FileUrl::fromPath("relative/a"));
    EXPECT_FALSE(FileUrl::fromPath(""));
    // The length 4 carries the NUL into the view; a plain literal would end before it and be
    // accepted as "/a".
    EXPECT_FALSE(FileUrl::fromPath(std::string_view("/a\0b", 4)));
}

TEST(FileUrlTest, PathComponents) {
    struct Case {
        std::string_view path;
        std::string_view last;
        std::string_view parent;
        bool isFolder;
    };
    for (const Case& c : {
             Case{"/home/u/report.pdf", "report.pdf", "/home/u", false},
             Case{"/home/u/docs/", "docs", "/home/u", true},
             Case{"/a", "a", "/", false},
             Case{"/", "/", "/", false},
         }) {
        const auto url = FileUrl::fromPath(c.path);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->lastPathComponent(), c.last) << c.path;
        EXPECT_EQ(url->parentPath(), c.parent) << c.path;
        EXPECT_EQ(url->hasDirectoryPath(), c.isFolder) << c.path;
    }
}

}  // namespace
}  // namespace corvale
