/*
 * Runs the deletion routine on real temporary folders and checks both what vanishes and what
 * stays. One tree mixes folders without permissions, a pipe, a socket and links; single links,
 * missing entries and a bad descriptor have their own cases. The links lead to files in a separate
 * folder, which are read back after the deletion, so a followed link shows up as lost content.
 */
#include "CorvaleCore/storage/OwnedCacheDeletion.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be opened reads as an empty string, so a deleted file makes the comparison in
// `expectIntact` fail.
std::string readText(const fs::path& path) {
    std::ifstream stream(path);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

/// A folder outside the payload root with content that deletion must never reach.
struct Outside {
    // Must stay the first member: members are initialised in declaration order, and both paths
    // below are built from it.
    testing::TemporaryDirectory folder;
    fs::path file = folder / "keep.txt";
    fs::path subfolder = folder / "keep";

    Outside() {
        writeText(file, "precious");
        fs::create_directory(subfolder);
        writeText(subfolder / "inner.txt", "also precious");
    }
    void expectIntact() const {
        EXPECT_EQ(readText(file), "precious");
        EXPECT_EQ(readText(subfolder / "inner.txt"), "also precious");
    }
};

TEST(OwnedCacheDeletionTest, DeletesAWholeTreeWhateverItHolds) {
    testing::TemporaryDirectory root;
    Outside outside;
    const fs::path record = root / "record";
    fs::create_directories(record / "copy" / "nested" / "deep");
    writeText(record / "0-0.bin", "payload");
    writeText(record / "copy" / "nested" / "deep" / "file", "x");
    // Permissions are then taken away from the inside out: once `nested` has mode 0, an ordinary
    // user can no longer reach `deep` to change it.
    writeText(record / "copy" / "locked", "x");
    ::chmod((record / "copy" / "locked").c_str(), 0);
    ::chmod((record / "copy" / "nested" / "deep").c_str(), 0500);
    ::chmod((record / "copy" / "nested").c_str(), 0);
    ASSERT_EQ(::mkfifo((record / "pipe").c_str(), 0600), 0);
    fs::create_symlink(outside.file, record / "file-link");
    fs::create_symlink(outside.subfolder, record / "copy" / "folder-link");
    fs::create_symlink(root / "nowhere", record / "dangling");
    const int socketDescriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (record / "socket").string();
    // The strict comparison leaves room for the terminating zero, which the zeroed `address`
    // supplies. With a longer temporary path the tree simply has no socket.
    if (socketPath.size() < sizeof address.sun_path) {
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(::bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ::close(socketDescriptor);

    auto removed = OwnedCacheDeletion::remove(record);
    ASSERT_TRUE(removed) << removed.error().description();
    // `symlink_status` looks at the entry itself, without following it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
    outside.expectIntact();
}

TEST(OwnedCacheDeletionTest, ALinkIsRemovedNotFollowed) {
    testing::TemporaryDirectory root;
    Outside outside;
    // The link's own status is not that of a folder, so it is unlinked as a plain entry although
    // its target is a folder.
    fs::create_symlink(outside.subfolder, root / "folder-link");
    fs::create_symlink(outside.file, root / "file-link");
    for (const char* name : {"folder-link", "file-link"}) {
        auto removed = OwnedCacheDeletion::remove(root / name);
        ASSERT_TRUE(removed) << removed.error().description();
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / name))) << name;
    }
    outside.expectIntact();
}

TEST(OwnedCacheDeletionTest, NothingToDeleteIsFineAndFailuresAreReported) {
    testing::TemporaryDirectory root;
    EXPECT_TRUE(OwnedCacheDeletion::remove(root / "missing"));

    // A missing entry counts as done, but a missing parent folder is an error, because the parent
    // is opened first.
    auto missingParent = OwnedCacheDeletion::remove(root / "no-folder" / "entry");
    ASSERT_FALSE(missingParent);
    EXPECT_EQ(missingParent.error().domain, "POSIX");
    EXPECT_EQ(missingParent.error().code, ENOENT);

    auto badParent = OwnedCacheDeletion::remove("entry", -1);
    ASSERT_FALSE(badParent);
    EXPECT_EQ(badParent.error().code, EBADF);
}

}  // namespace
}  // namespace corvale
