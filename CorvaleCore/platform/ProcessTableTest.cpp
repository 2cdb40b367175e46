/*
 * Checks the process table against the live /proc and against a made-up one. The live tests look
 * at the test process itself and at a child started for the purpose. The others write the entries
 * of a temporary folder anew for each case, so one table object meets odd and missing files and
 * shows that it reads them afresh at each call.
 */
#include "CorvaleCore/platform/ProcessTable.h"

#include "CorvaleCore/platform/ChildProcess.h"

#include "tests/support/Eventually.h"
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
    const ProcessTable table;
    const auto pids = table.currentUserProcesses();
    EXPECT_NE(std::ranges::find(pids, self), pids.end());
    EXPECT_TRUE(table.startTime(self).has_value());
    const ProcessExecutables executables = table.executables(self);
    ASSERT_FALSE(executables.candidates.empty());
    // The path behind the exe link comes before the name from the command line.
    EXPECT_EQ(executables.candidates.front(), fs::read_symlink("/proc/self/exe"));
}

// The start time is the 22nd field of `stat`. The first case has brackets and blanks inside the
// program name, so fields count from the last ")": S is the third, 1 the fourth and 777 the 22nd.
TEST(ProcessTableTest, ReadsOddProcessEntries) {
    testing::TemporaryDirectory proc;
    const ProcessTable table(proc.path());
    struct Case {
        std::string stat;
        std::string commandLine;
        std::optional<std::string> executableLink;
        std::optional<std::uint64_t> startTime;
        std::vector<fs::path> executables;
    };
    // The explicit lengths keep the NUL bytes that end each argument: "app", NUL, "--x", NUL makes
    // 8. In the last case link and command line name the same path, which is expected once.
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
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the table reads it.
        std::ofstream(proc / "42/stat") << c.stat;
        std::ofstream(proc / "42/cmdline", std::ios::binary) << c.commandLine;
        if (c.executableLink) fs::create_symlink(*c.executableLink, proc / "42/exe");
        EXPECT_EQ(table.startTime(42), c.startTime) << c.stat;
        EXPECT_EQ(table.executables(42).candidates, c.executables) << c.stat;
    }
    // No folder 43 was made, which is how an ended process looks.
    EXPECT_EQ(table.startTime(43), std::nullopt);
    EXPECT_TRUE(table.executables(43).candidates.empty());
}

TEST(ProcessTableTest, StampChangesWhenAProcessStartsOrEnds) {
    const ProcessTable table;
    const ProcessTableStamp before = table.stamp();
    EXPECT_GT(before.processCount, 0u);
    EXPECT_GT(before.newestProcess, 0);
    // Sleeps far longer than the test needs, so it cannot end by itself between the two stamps.
    Result<ChildProcess> child = ChildProcess::spawn("/bin/sleep", {"600"});
    ASSERT_TRUE(child.has_value());
    const ProcessTableStamp running = table.stamp();
    EXPECT_NE(running, before) << "a process started";
    // Reaping matters: a killed child that nobody waited for keeps its /proc entry as a zombie.
    child->killAndReap();
    // Other tests' processes come and go meanwhile: the stamp is looked at until it moves.
    EXPECT_TRUE(testing::eventually([&] { return table.stamp() != running; })) << "a process ended";
}

TEST(ProcessTableTest, ReadsTheNewestProcessOfAnyLoadLine) {
    testing::TemporaryDirectory proc;
    const ProcessTable table(proc.path());
    struct Case {
        std::optional<std::string> load;
        pid_t newest;
    };
    const std::vector<Case> cases = {
        {"0.52 0.58 0.59 2/431 48213\n", 48213},
        {"0.52 0.58 0.59 2/431 7", 7},
        {"0.52 0.58 0.59 2/431 notapid\n", 0},
        {"", 0},
        {std::nullopt, 0},
    };
    for (const Case& c : cases) {
        fs::remove(proc / "loadavg");
        // A case without a load line leaves the file missing, unlike the empty one before it.
        if (c.load) std::ofstream(proc / "loadavg") << *c.load;
        EXPECT_EQ(table.stamp().newestProcess, c.newest) << c.load.value_or("missing");
    }
}

}  // namespace
}  // namespace corvale
