#include "CorvaleCore/platform/xdg/XdgFileManager.h"

#include "tests/support/Eventually.h"
#include "tests/support/ExecutableScript.h"
#include "tests/support/FileTrees.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

namespace corvale {
namespace {

TEST(XdgFileManagerTest, HandsTheFolderToTheOpenerAsItsOneArgument) {
    testing::TemporaryDirectory scratch;
    const std::filesystem::path record = scratch / "opened";
    const std::filesystem::path opener = scratch / "opener";
    // Records the argument count and the first argument. Writing to a ".part" file and moving it
    // into place means that the record is complete as soon as it exists.
    testing::writeExecutableScript(
        opener, "printf '%s\\n' \"$#\" \"$1\" > \"$0.part\" && mv \"$0.part\" \"" + record.string() + "\"\n");
    // A shell between the two programs would split this name at its spaces, strip the quotes or
    // expand $HOME.
    const std::filesystem::path folder = scratch / "it's a \"folder\" $HOME -x";
    std::filesystem::create_directories(folder);

    XdgFileManager fileManager(opener.string());
    ASSERT_TRUE(fileManager.openFolder(folder));
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(testing::readFile(record), "1\n" + folder.string() + "\n");
    // The opener was never this process's child, so nothing is left to reap.
    EXPECT_TRUE(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

TEST(XdgFileManagerTest, FailsWithoutAnOpenerOrForARelativeFolder) {
    XdgFileManager missing("corvale-no-such-opener");
    const auto notInstalled = missing.openFolder("/tmp");
    ASSERT_FALSE(notInstalled);
    EXPECT_EQ(notInstalled.error().code, ENOENT);

    // This opener exists, so the error can only come from the check of the path.
    XdgFileManager fileManager("/bin/true");
    const auto relative = fileManager.openFolder("--help");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().code, EINVAL);
}

}  // namespace
}  // namespace corvale
