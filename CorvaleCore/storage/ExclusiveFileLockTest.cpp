/*
 * Checks the lock against real files in a temporary folder: the modes of what it creates, its
 * exclusion of another process, and the errors for paths that cannot be opened. Exclusion is
 * tested by forking a child that tries the same path and passes its result back through its exit
 * status.
 */
#include "CorvaleCore/storage/ExclusiveFileLock.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;

// Masks off the file type bits, so that the result compares directly with modes such as 0600.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

/// Tries to take the lock in a separate process; its exit status is 0 on success, else the errno.
int lockInAnotherProcess(const fs::path& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Opening the file anew gives the child an open file description of its own, so its
        // `flock` competes with the parent's lock instead of sharing the inherited one.
        auto lock = ExclusiveFileLock::acquire(path);
        ::_exit(lock ? 0 : lock.error().code);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    // An exit status keeps only the low 8 bits, which is enough for the error numbers expected
    // here.
    return WEXITSTATUS(status);
}

TEST(ExclusiveFileLockTest, CreatesAPrivateFolderAndFile) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder / "new" / "deeper" / ".history-owner.lock";
    auto lock = ExclusiveFileLock::acquire(path);
    ASSERT_TRUE(lock) << lock.error().description();
    EXPECT_GE((*lock)->descriptor(), 0);
    EXPECT_EQ(modeOf(folder / "new"), 0700u);
    EXPECT_EQ(modeOf(folder / "new" / "deeper"), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(ExclusiveFileLockTest, AnotherProcessFailsWhileHeldAndSucceedsAfterRelease) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder / "owner.lock";
    {
        auto lock = ExclusiveFileLock::acquire(path);
        ASSERT_TRUE(lock) << lock.error().description();
        EXPECT_EQ(lockInAnotherProcess(path), EWOULDBLOCK);
    }
    // The inner scope has ended, so the destructor has released the lock, while the file itself
    // stays.
    EXPECT_EQ(lockInAnotherProcess(path), 0);
    EXPECT_TRUE(fs::exists(path));
}

TEST(ExclusiveFileLockTest, ReportsWhyTheFileCannotBeOpened) {
    testing::TemporaryDirectory folder;
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // cases run.
    std::ofstream(folder / "plain-file") << "x";
    fs::create_directory(folder / "a-folder");
    struct Case {
        fs::path path;
        int expectedErrno;
    };
    // The first path runs through a plain file as if it were a folder; the second names a folder,
    // which cannot be opened for writing.
    for (const Case& c : {
             Case{folder / "plain-file" / "owner.lock", ENOTDIR},
             Case{folder / "a-folder", EISDIR},
         }) {
        auto lock = ExclusiveFileLock::acquire(c.path);
        ASSERT_FALSE(lock) << c.path;
        EXPECT_EQ(lock.error().domain, "POSIX");
        EXPECT_EQ(lock.error().code, c.expectedErrno) << lock.error().description();
    }
}

}  // namespace
}  // namespace corvale
