#include "CorvaleCore/storage/CachedFileIntegrity.h"

#include "CorvaleCore/runtime/Hex.h"
#include "CorvaleCore/storage/BoundedFileCopy.h"
#include "tests/support/FileTrees.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

constexpr std::int64_t largeBudget = std::int64_t{1} << 40;

void expectDamagedFile(const Result<std::string>& digest) {
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error().domain, "Corvale.Storage");
    EXPECT_EQ(digest.error().code, 1);
    EXPECT_EQ(digest.error().message, testing::englishText("CachedFileIntegrityIntl", "damagedFile"));
}

class CachedFileIntegrityTest : public ::testing::Test {
protected:
    /// Caches a small tree (a file, a link to it and a nested file) the way the stager does and
    /// returns where the copy is; `recorded` is then the digest the copy made and `charged` its cost.
    fs::path cacheSampleTree(const std::string& name) {
        const fs::path tree = sources / name;
        fs::create_directories(tree / "sub");
        writeFile(tree / "a.txt", "alpha");
        writeFile(tree / "sub" / "b.txt", "bravo");
        fs::create_symlink("a.txt", tree / "link");
        BoundedFileCopy job(largeBudget, 30);
        auto identity = job.copy(tree, cache / name);
        EXPECT_TRUE(identity) << identity.error().description();
        recorded = identity ? lowerHex(*identity) : "";
        charged = job.charged();
        return cache / name;
    }

    testing::TemporaryDirectory sources;
    testing::TemporaryDirectory cache;
    std::string recorded;
    std::int64_t charged = 0;
};

TEST_F(CachedFileIntegrityTest, AnUntouchedCopyGivesTheRecordedDigestEveryTime) {
    const fs::path copy = cacheSampleTree("tree");
    for (int round = 0; round < 2; ++round) {
        auto digest = CachedFileIntegrity(charged).digest(copy);
        ASSERT_TRUE(digest) << digest.error().description();
        EXPECT_EQ(*digest, recorded);
        EXPECT_EQ(digest->size(), 64u);
        EXPECT_EQ(digest->find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // One entry of the tree on its own is digested the same way.
    auto link = CachedFileIntegrity(charged).digest(copy / "link");
    ASSERT_TRUE(link);
    EXPECT_NE(*link, recorded);
}

TEST_F(CachedFileIntegrityTest, AnyChangeToTheCopyChangesTheDigest) {
    // Each change keeps the modification times it would move, so that only what it changes can
    // tell the digests apart.
    const auto keepingTimes = [](const fs::path& entry, std::function<void()> change) {
        return [entry, change] {
            struct stat before {};
            ASSERT_EQ(::lstat(entry.c_str(), &before), 0);
            change();
            testing::setModificationTime(entry, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
        };
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path& copy)> change;
    };
    const Case cases[] = {
        {"one byte of a file",
         [&](const fs::path& copy) {
             keepingTimes(copy / "a.txt", [&] {
                 std::fstream file(copy / "a.txt", std::ios::in | std::ios::out | std::ios::binary);
                 file.seekp(2);
                 file.put('P');
             })();
         }},
        {"an extended attribute added",
         [&](const fs::path& copy) {
             if (!testing::setAttribute(copy / "sub" / "b.txt", "user.note", "x")) GTEST_SKIP() << "no user attributes";
         }},
        {"a link retargeted",
         [&](const fs::path& copy) {
             keepingTimes(copy, [&] {
                 fs::remove(copy / "link");
                 fs::create_symlink("sub/b.txt", copy / "link");
             })();
         }},
        {"permissions", [&](const fs::path& copy) { fs::permissions(copy / "a.txt", fs::perms::owner_read); }},
        {"a modification date", [&](const fs::path& copy) { testing::setModificationTime(copy / "a.txt", 1234); }},
        {"an entry added",
         [&](const fs::path& copy) { keepingTimes(copy / "sub", [&] { writeFile(copy / "sub" / "c.txt", ""); })(); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = cacheSampleTree("tree-" + std::to_string(index++));
        c.change(copy);
        if (IsSkipped()) return;
        auto digest = CachedFileIntegrity(largeBudget).digest(copy);
        ASSERT_TRUE(digest) << digest.error().description();
        EXPECT_NE(*digest, recorded);
    }
}

TEST_F(CachedFileIntegrityTest, ATreeBeyondTheByteCountOrHoldingAPipeIsDamaged) {
    const fs::path copy = cacheSampleTree("tree");
    // Reading back costs what the copy charged except the link's target, "a.txt".
    EXPECT_TRUE(CachedFileIntegrity(charged - 5).digest(copy));
    expectDamagedFile(CachedFileIntegrity(charged - 6).digest(copy));
    expectDamagedFile(CachedFileIntegrity(0).digest(copy));
    expectDamagedFile(CachedFileIntegrity(charged, [] { return true; }).digest(copy));
    expectDamagedFile(CachedFileIntegrity(charged).digest(cache / "missing"));

    // Nobody writes to the pipe: a digest that read it blocking would wait forever.
    ASSERT_EQ(::mkfifo((copy / "sub" / "pipe").c_str(), 0600), 0);
    expectDamagedFile(CachedFileIntegrity(largeBudget).digest(copy));
}

}  // namespace
}  // namespace corvale
