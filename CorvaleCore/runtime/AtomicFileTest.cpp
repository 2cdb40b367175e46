/*
 * Exercises atomic replacement on real temporary folders, from plain writes to a writer killed
 * halfway. Besides the contents, several tests count or list the folder's entries, since a
 * forgotten temporary file would show up only there. The failed flush is provoked with a probe,
 * and the crash with a forked child.
 */
#include "CorvaleCore/runtime/AtomicFile.h"

#include "tests/support/FolderSyncProbe.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with "" does not prove that
// the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// Uses lstat, so a link would report its own mode, and masks out the file type to leave the
// permission and special bits.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFileTest, CreatesAndReplacesWithTheGivenMode) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder / "settings.json";
    ASSERT_TRUE(writeFileAtomically(path, byteViewOf("first"), 0600));
    EXPECT_EQ(readFile(path), "first");
    EXPECT_EQ(modeOf(path), 0600u);

    ASSERT_TRUE(writeFileAtomically(path, byteViewOf("second, longer"), 0640));
    EXPECT_EQ(readFile(path), "second, longer");
    EXPECT_EQ(modeOf(path), 0640u);

    ASSERT_TRUE(writeFileAtomically(path, {}, 0600));
    EXPECT_EQ(readFile(path), "");
    // One entry after three writes shows that the now empty file exists and that no temporary file
    // stayed behind.
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(AtomicFileTest, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    testing::TemporaryDirectory folder;
    const fs::path target = folder / "elsewhere";
    ASSERT_TRUE(writeFileAtomically(target, byteViewOf("untouched"), 0600));
    fs::create_symlink(target, folder / "link");
    ASSERT_TRUE(writeFileAtomically(folder / "link", byteViewOf("new"), 0600));
    EXPECT_EQ(readFile(target), "untouched");
    EXPECT_FALSE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(readFile(folder / "link"), "new");
}

TEST(AtomicFileTest, FailureLeavesTheOldFileAndNoTemporaryFile) {
    testing::TemporaryDirectory folder;
    const fs::path occupied = folder / "occupied";
    fs::create_directory(occupied);
    fs::create_directory(occupied / "child");  // a non-empty folder cannot be renamed over
    // The failure comes at the rename, after the temporary file has been fully written, so the
    // single entry counted below proves the cleanup.
    const auto result = writeFileAtomically(occupied, byteViewOf("data"), 0600);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, "POSIX");
    EXPECT_TRUE(fs::is_directory(occupied));
    EXPECT_EQ(entryCount(folder.path()), 1u);

    // Here the temporary file cannot even be created, since its folder does not exist.
    const auto missingFolder = writeFileAtomically(folder / "missing" / "file", byteViewOf("data"), 0600);
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().code, ENOENT);
}

// Once the rename happened the new file is what readers see, so a failed flush of the folder
// afterwards is a replacement of unknown durability, not a failure that left the old file.
TEST(AtomicFileTest, AFailedFolderFlushAfterTheRenameIsReportedAsAReplacement) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder / "leases.json";
    ASSERT_TRUE(writeFileAtomically(path, byteViewOf("old"), 0600));
    testing::FolderSyncProbe probe;
    // Set only after the first write, so that the old file is in place and the flush of the second
    // write is the one that fails.
    probe.failSyncsOf(folder.path());

    const auto written = writeFileAtomically(path, byteViewOf("new"), 0600);
    ASSERT_TRUE(written) << written.error().description();
    ASSERT_TRUE(written->unflushed);
    EXPECT_EQ(written->unflushed->code, EIO);
    EXPECT_FALSE(written->isDurable());
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(entryCount(folder.path()), 1u);
    // The same result that counted as a replacement above is an error for a caller who needs
    // durability, and it carries the flush's own error.
    const auto required = requireDurable(written);
    ASSERT_FALSE(required);
    EXPECT_EQ(required.error(), *written->unflushed);
}

TEST(AtomicFileTest, OnlyTemporariesOfTheOwnersFilesAreRemoved) {
    testing::TemporaryDirectory folder;
    EXPECT_EQ(atomicWriteTarget(".leases.json.Ab12Cd"), "leases.json");
    // Each name breaks one part of the form: no leading dot, no random part, five characters
    // instead of six, a hyphen among them, or no target between the dots.
    for (const char* name : {"leases.json", ".leases.json", ".leases.json.Ab12C", ".leases.json.Ab-2Cd", "x.Ab12Cd",
                             ".Ab12Cd", "..Ab12Cd"}) {
        EXPECT_EQ(atomicWriteTarget(name), std::nullopt) << name;
    }
    for (const char* name : {".leases.json.Ab12Cd", ".leases.json.zzzzzz", ".other.json.Ab12Cd", "leases.json"})
        std::ofstream(folder / name) << "x";
    // "Folder" and "Linked" have six letters each, so both names pass as temporaries of
    // leases.json and only their file type spares them.
    fs::create_directory(folder / ".leases.json.Folder");
    fs::create_symlink(folder / "leases.json", folder / ".leases.json.Linked");

    ASSERT_TRUE(
        removeAbandonedTemporaries(folder.path(), [](std::string_view target) { return target == "leases.json"; }));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".other.json.Ab12Cd", "leases.json", ".leases.json.Folder",
                                           ".leases.json.Linked"}));
    // A folder that cannot be listed is an error, not an empty result.
    EXPECT_FALSE(removeAbandonedTemporaries(folder / "missing", [](std::string_view) { return true; }));
}

// A writer killed at arbitrary moments never leaves a partial file: the path always holds one of
// the complete versions.
TEST(AtomicFileTest, WriterKilledAtRandomMomentsNeverLeavesAPartialFile) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder / "history.json";
    // The versions differ in length and in letter, so a cut-off or mixed file equals neither of
    // them.
    const std::string small(64 * 1024, 'a');
    const std::string large(512 * 1024, 'b');
    // Gives the path a complete version from the start, as a child may be killed before its first
    // rename.
    ASSERT_TRUE(writeFileAtomically(path, byteViewOf(small), 0600));

    // The fixed seed repeats the same delays of 0 to 20 milliseconds in every run, though where
    // they hit the writer still varies.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> microseconds(0, 20000);
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot fall through into the rest of the
            // test; only the signal ends it.
            for (unsigned version = 0;; ++version) {
                (void)writeFileAtomically(path, byteViewOf(version % 2 ? large : small), 0600);
            }
        }
        ::usleep(static_cast<useconds_t>(microseconds(random)));
        ::kill(child, SIGKILL);
        // Waiting for the child's end before reading ensures that no writer is still at work and
        // leaves no zombie behind.
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);

        // Only the target is checked: a killed writer may well leave its temporary file in the
        // folder.
        const std::string contents = readFile(path);
        ASSERT_TRUE(contents == small || contents == large) << "round " << round << ": " << contents.size();
    }
}

}  // namespace
}  // namespace corvale
