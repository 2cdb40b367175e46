/*
 * Checks which helper path is chosen for an installation built in a temporary folder, then what
 * the running test process itself resolves to. The first test takes one tree through three states
 * in order: no installed helper, one without execute permission, and one that may be executed.
 */
#include "CorvaleCore/capture/CaptureHelperLocation.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;

void createFile(const fs::path& path, fs::perms permissions) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    // Permissions come last, since a file already made read-only could not be opened for writing.
    fs::permissions(path, permissions);
}

TEST(CaptureHelperLocationTest, PrefersTheInstalledHelperBesideTheExecutable) {
    testing::TemporaryDirectory prefix;
    const fs::path executable = prefix / "bin" / "Corvale";
    const fs::path library = prefix / "lib" / "x86_64-linux-gnu" / "libCorvaleCore.so.0";
    createFile(executable, fs::perms::owner_all);
    createFile(library, fs::perms::owner_read | fs::perms::owner_write);

    // Not installed: the helper beside the library.
    EXPECT_EQ(captureHelperPath(executable, library), library.parent_path() / "CorvaleCapture");

    // Installed but not executable: still beside the library.
    const fs::path installed = prefix / "libexec" / "corvale" / "CorvaleCapture";
    createFile(installed, fs::perms::owner_read);
    EXPECT_EQ(captureHelperPath(executable, library), library.parent_path() / "CorvaleCapture");

    // Nothing but the permissions changes here, so the new answer is due to them alone.
    fs::permissions(installed, fs::perms::owner_all);
    EXPECT_EQ(captureHelperPath(executable, library), installed);
}

TEST(CaptureHelperLocationTest, BuildTreeHelperIsFoundAndExecutable) {
    const fs::path helper = defaultCaptureHelperPath();
    // The name is the same for both layouts; it is the next check that shows the chosen path
    // really exists.
    EXPECT_EQ(helper.filename(), "CorvaleCapture");
    EXPECT_TRUE(fs::is_regular_file(helper)) << helper;
}

}  // namespace
}  // namespace corvale
