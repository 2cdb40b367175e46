/*
 * Pins down icon theme lookup in three steps: reading an index from text, ordering its folders for
 * a wanted side, and following inheritance on disk. The first two tests work on values in memory,
 * while the last builds two search paths in temporary folders. Order matters in the expected lists
 * of folders, inherited themes and theme names, since lookup takes the first match.
 */
#include "CorvaleCore/platform/xdg/IconTheme.h"

#include "tests/support/FileTrees.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using Directory = IconThemeIndex::Directory;

// The first case mixes CRLF and LF line ends, spaces around "=" and a trailing comma, none of
// which may reach the parsed values. In the second, "a" keeps 32 because the first of two Size
// keys wins, and it appears once although listed twice; "b" has no size, "c" no number and "d" a
// negative one, so all three drop out.
TEST(IconThemeTest, ParsesTheIndexRobustly) {
    const struct {
        std::string name;
        std::string text;
        std::optional<IconThemeIndex> expected;
    } cases[] = {
        {"the layouts of two desktops, a scaled folder and inherited themes",
         "# comment\r\n[Icon Theme]\r\nName=Mine\r\nInherits = breeze, hicolor ,\r\n"
         "Directories=48x48/mimetypes,mimetypes/64,scalable/places\r\nScaledDirectories=48x48@2/mimetypes\r\n"
         "[48x48/mimetypes]\r\nSize=48\r\nContext=MimeTypes\r\nType=Fixed\r\n"
         "[mimetypes/64]\nSize=64\nContext=MimeTypes\n"
         "[scalable/places]\nSize=16\nType=Scalable\nMinSize=8\nMaxSize=512\nContext=Places\n"
         "[48x48@2/mimetypes]\nSize=48\nScale=2\nContext=MimeTypes\n",
         IconThemeIndex{{"breeze", "hicolor"},
                        {{"48x48/mimetypes", 48, 1, false, "MimeTypes"},
                         {"mimetypes/64", 64, 1, false, "MimeTypes"},
                         {"scalable/places", 16, 1, true, "Places"},
                         {"48x48@2/mimetypes", 48, 2, false, "MimeTypes"}}}},
        {"folders without a group or a usable size are left out, and so are repeats",
         "[Icon Theme]\nDirectories=a,b,c,d,a\n[a]\nSize=32\nSize=64\n[b]\nContext=Places\n[c]\nSize=x\n[d]\nSize=-4\n",
         IconThemeIndex{{}, {{"a", 32, 1, false, ""}}}},
        {"keys outside any group and lines without a value", "Inherits=x\n[Icon Theme]\ngarbage\nInherits=y\n",
         IconThemeIndex{{"y"}, {}}},
        {"no main group", "[Other]\nDirectories=a\n[a]\nSize=1\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // The case name goes into the failure message, as the loop would not otherwise tell which text
    // failed.
    for (const auto& c : cases) {
        EXPECT_EQ(parseIconThemeIndex(c.text), c.expected) << c.name;
    }
}

TEST(IconThemeTest, FoldersAreOrderedForTheSideAsked) {
    // Listed out of order on purpose. The side that counts is size times scale, so "48@2" stands
    // for 96 real pixels and sorts between 64 and 128.
    const std::vector<Directory> directories = {
        {"16", 16, 1, false, ""},   {"scalable", 16, 1, true, ""}, {"256", 256, 1, false, ""},
        {"48@2", 48, 2, false, ""}, {"64", 64, 1, false, ""},      {"128", 128, 1, false, ""},
    };
    const auto order = [&](int pixels) {
        std::vector<std::string> paths;
        for (const Directory& directory : directoriesFittingSide(directories, pixels))
            paths.push_back(directory.path);
        return paths;
    };
    // An exact fit counts as reaching the side: 96, 128 and 256 come first, then the drawing, then
    // 64 before 16.
    EXPECT_EQ(order(96), (std::vector<std::string>{"48@2", "128", "256", "scalable", "64", "16"}));
    // Each fixed size reaches 16, so the drawing comes last even though its own nominal size is
    // 16.
    EXPECT_EQ(order(16), (std::vector<std::string>{"16", "64", "48@2", "128", "256", "scalable"}));
    // No fixed size reaches 1000, so the drawing leads and the fixed ones follow from the largest
    // down.
    EXPECT_EQ(order(1000), (std::vector<std::string>{"scalable", "256", "128", "48@2", "64", "16"}));
}

TEST(IconThemeTest, TheChainFollowsInheritanceDepthFirstAcrossSearchPaths) {
    testing::TemporaryDirectory home;
    testing::TemporaryDirectory system;
    const auto theme = [](const std::filesystem::path& folder, const std::string& inherits) {
        std::filesystem::create_directories(folder);
        testing::writeFile(folder / "index.theme", "[Icon Theme]\nInherits=" + inherits + "\n");
    };
    theme(system / "mine", "middle,hicolor");
    std::filesystem::create_directories(home / "mine");  // the user's additions, without an index
    theme(system / "middle", "base,mine");               // a cycle ends
    theme(system / "base", "../escape,absent");          // neither a path nor a missing theme counts
    theme(system / "hicolor", "");
    theme(system / "other", "");
    std::filesystem::create_directories(system / "unindexed");

    // "mine" leads to "middle", which leads to "base"; the way back to "mine" adds nothing, and
    // "hicolor" follows as the second parent of "mine". Asking for "hicolor" again at the end does
    // not repeat it, and "unindexed" is dropped because its folder holds no index.
    const std::vector<IconTheme> chain =
        iconThemeChain({"mine", "unindexed", "other", "hicolor"}, {home.path(), system.path()});
    std::vector<std::string> names;
    for (const IconTheme& found : chain)
        names.push_back(found.name);
    EXPECT_EQ(names, (std::vector<std::string>{"mine", "middle", "base", "hicolor", "other"}));
    ASSERT_FALSE(chain.empty());
    // The folder in home comes first although it has no index; the index is then taken from the
    // system folder, the first that has one.
    EXPECT_EQ(chain.front().folders, (std::vector<std::filesystem::path>{home / "mine", system / "mine"}));
    EXPECT_EQ(chain.front().index.inherits, (std::vector<std::string>{"middle", "hicolor"}));
}

}  // namespace
}  // namespace corvale
