#include "CorvaleCore/platform/ProcessTable.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;

TEST(ProcessTableTest, DescribesThisProcess) {
    const pid_t self = ::getpid();
    const auto pids = ProcessTable::currentUserProcesses();
    EXPECT_NE(std::ranges::find(pids, self), pids.end());
    EXPECT_TRUE(ProcessTable::startTime(self).has_value());
    const ProcessExecutables executables = ProcessTable::executables(self);
    ASSERT_FALSE(executables.candidates.empty());
    EXPECT_EQ(executables.candidates.front(), fs::read_symlink("/proc/self/exe"));
}

TEST(ProcessTableTest, ReadsOddProcessEntries) {
    testing::TemporaryDirectory proc;
    struct Case {
        std::string stat;
        std::string commandLine;
        std::optional<std::string> executableLink;
        std::optional<std::uint64_t> startTime;
        std::vector<fs::path> executables;
    };
    const std::vector<Case> cases = {
        {"42 (a) b (c)) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 777 19 20",
         std::string("app\0--x\0", 8),
         "/usr/bin/app (deleted)",
         777,
         {"/usr/bin/app", "app"}},
        {"42 (zombie) Z 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 777", "", std::nullopt, std::nullopt, {}},
        {"42 (short) S 1 2", std::string("/opt/tool\0", 10), std::nullopt, std::nullopt, {"/opt/tool"}},
        {"42 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 notanumber",
         "",
         "/bin/same",
         std::nullopt,
         {"/bin/same"}},
        {"", std::string("/bin/same\0", 10), "/bin/same", std::nullopt, {"/bin/same"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(proc / "42");
        fs::create_directories(proc / "42");
        std::ofstream(proc / "42/stat") << c.stat;
        std::ofstream(proc / "42/cmdline", std::ios::binary) << c.commandLine;
        if (c.executableLink) fs::create_symlink(*c.executableLink, proc / "42/exe");
        EXPECT_EQ(ProcessTable::startTime(42, proc.path()), c.startTime) << c.stat;
        EXPECT_EQ(ProcessTable::executables(42, proc.path()).candidates, c.executables) << c.stat;
    }
    EXPECT_EQ(ProcessTable::startTime(43, proc.path()), std::nullopt);
    EXPECT_TRUE(ProcessTable::executables(43, proc.path()).candidates.empty());
}

}  // namespace
}  // namespace corvale
