/*
 * Checks the payload path rules, the choice of default base folder and the fixed layout below a
 * base. The payload and layout tests only compare paths, so their folders need not exist. The
 * default base test changes the process environment and puts it back at the end, so it must not
 * run beside other threads that use those variables.
 */
#include "CorvaleCore/storage/HistoryStoragePaths.h"

#include "CorvaleCore/runtime/Uuid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace corvale {
namespace {

namespace fs = std::filesystem;

const std::string folder = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

TEST(HistoryStoragePathsTest, PayloadPathsStayInsideTheirFolder) {
    const HistoryStoragePaths paths{"/base"};
    struct Case {
        std::string folder;
        std::string name;
        std::optional<fs::path> expected;
    };
    const fs::path root = "/base/Storage/Payloads/" + folder;
    // Accepted names come back as spelled, including the lower-case UUID. "a//..//b" splits into
    // "a", "", "..", "" and "b", so the doubled slashes do not hide the climb.
    for (const Case& c : {
             Case{folder, "1-0.bin", root / "1-0.bin"},
             Case{"6f9619ff-8b86-d011-b42d-00c04fc964ff", "metadata",
                  "/base/Storage/Payloads/6f9619ff-8b86-d011-b42d-00c04fc964ff/metadata"},
             Case{folder, "a//b", root / "a//b"},
             Case{folder, "..data", root / "..data"},
             Case{"not-a-uuid", "1-0.bin", std::nullopt},
             Case{"..", "1-0.bin", std::nullopt},
             Case{folder + "/..", "x", std::nullopt},
             Case{folder, "/etc/passwd", std::nullopt},
             Case{folder, "a/../../x", std::nullopt},
             Case{folder, "..", std::nullopt},
             Case{folder, "a//..//b", std::nullopt},
         }) {
        SCOPED_TRACE(c.folder + " | " + c.name);
        const auto path = paths.payload(c.folder, c.name);
        if (c.expected) {
            // Stops the test here on a refusal, because the next line dereferences the result.
            ASSERT_TRUE(path) << path.error().description();
            EXPECT_EQ(*path, *c.expected);
        } else {
            ASSERT_FALSE(path);
            EXPECT_EQ(path.error().domain, "Corvale.Storage");
            EXPECT_EQ(path.error().code, 1);
            EXPECT_FALSE(path.error().description().empty());
        }
    }
}

TEST(HistoryStoragePathsTest, DefaultBaseFollowsTheDataHome) {
    const char* savedHome = std::getenv("HOME");
    const char* savedDataHome = std::getenv("XDG_DATA_HOME");
    // Copies the values before the first `setenv`, which may invalidate the pointers that `getenv`
    // returned. An empty optional records that the variable was unset, as distinct from set but
    // empty.
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    const std::optional<std::string> dataHome =
        savedDataHome ? std::optional<std::string>(savedDataHome) : std::nullopt;

    ::setenv("HOME", "/home/someone", 1);
    struct Case {
        std::optional<std::string> dataHome;
        fs::path expected;
    };
    for (const Case& c : {
             Case{"/srv/data", "/srv/data/Corvale"},
             Case{std::nullopt, "/home/someone/.local/share/Corvale"},
             Case{"", "/home/someone/.local/share/Corvale"},
             Case{"relative/data", "/home/someone/.local/share/Corvale"},
         }) {
        if (c.dataHome) {
            ::setenv("XDG_DATA_HOME", c.dataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        // A non-fatal check, so a mismatch still lets the loop finish and the environment be
        // restored below.
        EXPECT_EQ(HistoryStoragePaths::defaultBase(), c.expected) << c.dataHome.value_or("(unset)");
    }

    // A variable that was unset at the start is removed again, not left behind as an empty string.
    home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
    dataHome ? ::setenv("XDG_DATA_HOME", dataHome->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}

// Spells the paths out in full, so renaming a file or folder that existing histories already use
// fails here.
TEST(HistoryStoragePathsTest, LayoutUnderTheBase) {
    const HistoryStoragePaths paths{"/b"};
    EXPECT_EQ(paths.ownerLock(), "/b/.history-owner.lock");
    EXPECT_EQ(paths.skippedCopyWarning(), "/b/.skipped-copy-warning.json");
    EXPECT_EQ(paths.database(), "/b/Storage/history.sqlite");
    EXPECT_EQ(paths.leases(), "/b/Storage/clipboard-leases.json");
    EXPECT_EQ(paths.payloadRoot(), "/b/Storage/Payloads");
}

}  // namespace
}  // namespace corvale
