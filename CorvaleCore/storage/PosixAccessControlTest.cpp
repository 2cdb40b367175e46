/*
 * Checks the text form of access-control lists on hand-built bytes, and reading and applying them
 * on real files. The first test needs no file system support: it feeds valid and malformed lists
 * to text(). The second sets a list on one file, carries it to another through read and applyTo,
 * then removes it, each step relying on what the step before left on the files. It skips itself
 * where the attribute cannot be set.
 */
#include "CorvaleCore/storage/PosixAccessControl.h"

#include "tests/support/FileTrees.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>

namespace corvale {
namespace {

using testing::AccessControlEntry;

Bytes kernelForm(std::initializer_list<AccessControlEntry> entries, std::uint32_t version = 2) {
    return bytesOf(testing::accessControlList(entries, version));
}

// Fills the id field of entries that name no particular user or group; their text has nothing
// between the colons, as in "user::rw-".
constexpr std::uint32_t undefinedId = 0xffffffff;

TEST(PosixAccessControlTest, TextNamesEveryEntryWithNumericIds) {
    // Each triple is tag, permissions, id. Permissions add up 4 for read, 2 for write and 1 for
    // execute, so {0x02, 4, 1000} becomes "user:1000:r--" and a 5 becomes "r-x".
    const Bytes access = kernelForm({{0x01, 6, undefinedId},
                                     {0x02, 4, 1000},
                                     {0x04, 5, undefinedId},
                                     {0x08, 7, 100},
                                     {0x10, 7, undefinedId},
                                     {0x20, 0, undefinedId}});
    const Bytes defaults = kernelForm({{0x01, 7, undefinedId}, {0x04, 1, undefinedId}, {0x20, 2, undefinedId}});
    // An empty text and nothing are different answers: "" means there are no lists, nullopt means
    // that a list could not be understood.
    struct Case {
        PosixAccessControl lists;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{}, ""},
        {{access, {}}, "user::rw-\nuser:1000:r--\ngroup::r-x\ngroup:100:rwx\nmask::rwx\nother::---\n"},
        {{{}, defaults}, "default:user::rwx\ndefault:group::--x\ndefault:other::-w-\n"},
        {{access, defaults},
         "user::rw-\nuser:1000:r--\ngroup::r-x\ngroup:100:rwx\nmask::rwx\nother::---\n"
         "default:user::rwx\ndefault:group::--x\ndefault:other::-w-\n"},
        // Not the kernel's form: another version, a cut entry, an unknown tag, impossible permissions.
        {{kernelForm({{0x01, 6, undefinedId}}, 1), {}}, std::nullopt},
        {{Bytes(access.begin(), access.end() - 1), {}}, std::nullopt},
        {{Bytes{2, 0, 0}, {}}, std::nullopt},
        {{kernelForm({{0x40, 6, undefinedId}}), {}}, std::nullopt},
        {{kernelForm({{0x01, 8, undefinedId}}), {}}, std::nullopt},
        {{{}, kernelForm({{0x03, 6, undefinedId}})}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The two sizes tell which case failed, as the cases have no names.
        EXPECT_EQ(c.lists.text(), c.text) << c.lists.access.size() << " " << c.lists.defaults.size();
    }
}

TEST(PosixAccessControlTest, ListsAreReadAndAppliedThroughDescriptors) {
    testing::TemporaryDirectory folder;
    const auto open = [&](const char* name) {
        return ::open((folder / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    };
    const int source = open("source");
    const int destination = open("destination");
    ASSERT_GE(source, 0);
    ASSERT_GE(destination, 0);

    auto none = PosixAccessControl::read(source, "source");
    ASSERT_TRUE(none) << none.error().description();
    EXPECT_TRUE(none->empty());

    const std::string access = testing::namedUserAccessControlList();
    // The attribute is set directly, not through applyTo, so that reading is tested on its own and
    // a file system without lists leads to a skip instead of a failure.
    if (::fsetxattr(source, "system.posix_acl_access", access.data(), access.size(), 0) != 0) {
        ::close(source);
        ::close(destination);
        GTEST_SKIP() << "the temporary folder's file system keeps no access-control lists";
    }
    auto lists = PosixAccessControl::read(source, "source");
    ASSERT_TRUE(lists) << lists.error().description();
    EXPECT_EQ(lists->text(), "user::rw-\nuser:4242:r--\ngroup::r--\nmask::r--\nother::---\n");

    auto applied = lists->applyTo(destination, "destination");
    ASSERT_TRUE(applied) << applied.error().description();
    // The result itself only says that no error occurred; the value inside it says whether the
    // file system took the lists.
    EXPECT_TRUE(*applied);
    EXPECT_EQ(PosixAccessControl::read(destination, "destination"), lists);

    // Applying no lists removes what the entry had.
    ASSERT_TRUE(PosixAccessControl{}.applyTo(destination, "destination"));
    EXPECT_TRUE(PosixAccessControl::read(destination, "destination")->empty());
    ::close(source);
    ::close(destination);
}

}  // namespace
}  // namespace corvale
