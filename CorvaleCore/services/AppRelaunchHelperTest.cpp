/*
 * Runs the real relaunch script against throwaway processes, first started directly and then
 * through the helper. A fixture supplies a long sleep as the old application and a small program
 * that leaves a record file when started. Tests kill the sleep to let the script proceed, then
 * judge by exit status, the record, the permit and the children left over. The checks for children
 * cover the whole test process, so a test reaps its own sleep before it expects none.
 */
#include "CorvaleCore/services/AppRelaunchHelper.h"

#include "CorvaleCore/runtime/Error.h"
#include "CorvaleCore/services/ServicesError.h"

#include "tests/support/Eventually.h"
#include "tests/support/ExecutableScript.h"
#include "tests/support/FileTrees.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;

/// A name with every character that could change what a shell does with it.
constexpr std::string_view awkwardName = "it's a \"quoted\" $HOME `id` \\ ; & name";

// waitpid fails with ECHILD only when there are no children at all, so one that still runs counts
// too. An exited child is reaped by this call, which makes it a check for the end of a test.
bool hasUnreapedChildren() { return !(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD); }

/// Whether a child of this process has exited and waits to be reaped; reaps nothing.
bool hasExitedChild() {
    // WNOWAIT leaves the exited child to be reaped later. When children exist but none has exited,
    // the call succeeds and si_pid stays 0; with no children it fails.
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

/// A short-lived stand-in for the old application (a process of the test's own), and a stand-in for
/// the installed program that records, when it is started, whether the old one was still there and
/// how many arguments it got.
struct RelaunchFixture {
    testing::TemporaryDirectory scratch;
    fs::path folder;
    fs::path program;
    fs::path record;
    // Started by its initializer, because the constructor body writes this process identifier into
    // the program's text.
    ChildProcess old = *ChildProcess::spawn("/bin/sleep", {"300"}, ChildProcess::Output::discarded);

    explicit RelaunchFixture(std::string_view folderName = "app") {
        folder = scratch / std::string(folderName);
        fs::create_directories(folder);
        program = folder / "corvale";
        // Kept outside the named folder: this path is pasted into the program's shell text, where
        // an awkward name would be interpreted.
        record = scratch / "relaunched";
        // The line goes to a .part file that is then renamed, so once the record exists it is
        // complete. "gone 0" means that the old process had exited and no arguments came.
        testing::writeExecutableScript(program, "if kill -0 " + std::to_string(old.pid()) +
                                                    " 2>/dev/null; then old=alive; else old=gone; fi\n"
                                                    "printf '%s %s\\n' \"$old\" \"$#\" > \"" +
                                                    record.string() + ".part\" && mv \"" + record.string() +
                                                    ".part\" \"" + record.string() + "\"\n");
    }

    /// Writes a permit with `content` and starts the relaunch script on it, as the relauncher does.
    ChildProcess startScript(const fs::path& permit, std::string_view content, int attempts) {
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before the script starts.
        std::ofstream(permit) << content;
        auto script =
            ChildProcess::spawn("/bin/sh",
                                {"-c", AppRelaunchHelper::script(AppRelaunchHelper::finalCommand, attempts),
                                 "Corvale relaunch", std::to_string(old.pid()), program.string(), permit.string()},
                                ChildProcess::Output::discarded);
        EXPECT_TRUE(script) << script.error().message;
        return std::move(*script);
    }

    [[nodiscard]] bool relaunched() const { return fs::exists(record); }
};

TEST(AppRelaunchHelperTest, TheScriptIsTheOneGiven) {
    EXPECT_EQ(AppRelaunchHelper::script(AppRelaunchHelper::finalCommand),
              "trap 'rm -f \"$3\"' EXIT\nattempts=0\nwhile kill -0 \"$1\" 2>/dev/null; do\n    [ -f \"$3\" ] || exit "
              "0\n    attempts=$((attempts + 1))\n    [ \"$attempts\" -lt 120 ] || exit 1\n    sleep 0.25\ndone\n[ -f "
              "\"$3\" ] || exit 0\n/usr/bin/grep -qx armed \"$3\" || exit 0\nrm -f \"$3\"\ntrap - EXIT\nexec \"$2\"");
    // A test's shorter wait changes the count and nothing else.
    std::string shortened = AppRelaunchHelper::script(AppRelaunchHelper::finalCommand);
    // Replaces the nine characters of "-lt 120 ]", the only part that depends on the count.
    shortened.replace(shortened.find("-lt 120 ]"), 9, "-lt 4 ]");
    EXPECT_EQ(AppRelaunchHelper::script(AppRelaunchHelper::finalCommand, 4), shortened);
}

TEST(AppRelaunchHelperTest, AScriptNotArmedExitsWithoutRelaunching) {
    RelaunchFixture fixture;
    const fs::path permit = fixture.scratch / "permit";
    ChildProcess script = fixture.startScript(permit, "waiting\n", ServicesDefaults::relaunchAttempts);
    // The script may see the old process alive or already gone; either way it reaches the permit,
    // finds no line "armed" and exits with 0.
    fixture.old.killAndReap();
    EXPECT_EQ(script.waitForExit(), 0);
    EXPECT_FALSE(fixture.relaunched());
    EXPECT_FALSE(fs::exists(permit));
}

TEST(AppRelaunchHelperTest, AnArmedScriptRelaunchesOnceTheOldProcessHasExited) {
    RelaunchFixture fixture;
    const fs::path permit = fixture.scratch / "permit";
    ChildProcess script = fixture.startScript(permit, "armed\n", ServicesDefaults::relaunchAttempts);
    // The old process still runs, so the script can only be on its way to the loop or in it.
    EXPECT_FALSE(fixture.relaunched());
    // Reaping matters as much as killing: kill -0 still succeeds on a process that has exited but
    // was not reaped, and the script would go on waiting.
    fixture.old.killAndReap();
    EXPECT_EQ(script.waitForExit(), 0);  // the status of the relaunched program, which the script became
    EXPECT_EQ(testing::readFile(fixture.record), "gone 0\n");
    EXPECT_FALSE(fs::exists(permit));
}

TEST(AppRelaunchHelperTest, RemovingThePermitWhileTheScriptWaitsEndsIt) {
    RelaunchFixture fixture;
    const fs::path permit = fixture.scratch / "permit";
    ChildProcess script = fixture.startScript(permit, "armed\n", ServicesDefaults::relaunchAttempts);
    // Even an armed permit does not help once removed, because the loop tests that the file exists
    // before it sleeps again.
    fs::remove(permit);
    EXPECT_EQ(script.waitForExit(), 0);
    EXPECT_EQ(::kill(fixture.old.pid(), 0), 0);  // it ended while the old process still ran
    EXPECT_FALSE(fixture.relaunched());
}

TEST(AppRelaunchHelperTest, AScriptWhoseOldProcessNeverExitsGivesUp) {
    RelaunchFixture fixture;
    const fs::path permit = fixture.scratch / "permit";
    // Four looks mean three sleeps of 0.25 seconds, so the script gives up after about 0.75
    // seconds. The permit's content plays no part, as it is read only after the loop.
    ChildProcess script = fixture.startScript(permit, "armed\n", 4);
    EXPECT_EQ(script.waitForExit(), 1);
    EXPECT_FALSE(fixture.relaunched());
    EXPECT_FALSE(fs::exists(permit));
}

TEST(AppRelaunchHelperTest, AProgramAndPermitInAwkwardFoldersRelaunchThroughTheHelper) {
    // The awkward name is in both the program's path and the permit's, so both must pass through
    // the shell as parameters unchanged.
    RelaunchFixture fixture(awkwardName);
    const fs::path permits = fixture.scratch / std::string(awkwardName).append(" permits");
    fs::create_directories(permits);
    const auto helper = AppRelaunchHelper::make(
        {.executable = fixture.program, .oldProcess = fixture.old.pid(), .permitFolder = permits});

    // Empty until the completion runs, which tells a completion never called from one called with
    // an error. It can be read right after the call because scheduling completes before returning.
    std::optional<Result<void>> scheduled;
    helper->schedule([&](Result<void> result) { scheduled = std::move(result); });
    ASSERT_TRUE(scheduled && *scheduled) << (scheduled ? scheduled->error().message : "no completion");
    ASSERT_TRUE(helper->arm());
    fixture.old.killAndReap();

    // The script notices the exit only at its next look, so the record has to be polled for.
    ASSERT_TRUE(testing::eventually([&] { return fixture.relaunched(); }));
    EXPECT_EQ(testing::readFile(fixture.record), "gone 0\n");
    // An empty folder shows that neither the permit nor a leftover of its atomic rewrite remains.
    EXPECT_TRUE(fs::is_empty(permits));
    helper->cancel();  // reaps the relaunched stand-in, which has exited
    EXPECT_FALSE(hasUnreapedChildren());
}

TEST(AppRelaunchHelperTest, SchedulingWritesAPrivatePermitThatArmingRewritesAndCancellingRemoves) {
    RelaunchFixture fixture;
    const auto helper = AppRelaunchHelper::make(
        {.executable = fixture.program, .oldProcess = fixture.old.pid(), .permitFolder = fixture.scratch.path()});
    EXPECT_FALSE(helper->arm());  // nothing scheduled yet

    // A failed assertion in the lambda leaves only the lambda, so the permit is asserted again
    // before it is dereferenced.
    helper->schedule([](Result<void> result) { ASSERT_TRUE(result) << result.error().message; });
    ASSERT_TRUE(helper->permit());
    // A copy, because cancelling empties the helper's own value and the path is still needed to
    // check the removal.
    const fs::path permit = *helper->permit();
    EXPECT_EQ(permit.parent_path(), fixture.scratch.path());
    EXPECT_TRUE(permit.filename().string().starts_with(ServicesDefaults::relaunchPermitPrefix));
    // Masks off the file type, leaving the permission bits to compare with 0600.
    const auto mode = [&] {
        struct stat status {};
        ::lstat(permit.c_str(), &status);
        return status.st_mode & 07777;
    };
    EXPECT_EQ(testing::readFile(permit), "waiting\n");
    EXPECT_EQ(mode(), 0600u);

    ASSERT_TRUE(helper->arm());
    EXPECT_EQ(testing::readFile(permit), "armed\n");
    // Arming puts a new file in place of the old one, so its mode has to be checked anew.
    EXPECT_EQ(mode(), 0600u);

    helper->cancel();
    EXPECT_FALSE(fs::exists(permit));
    EXPECT_FALSE(helper->permit());
    // Cancelling cleared both the process and the permit, so arming fails as it did before
    // scheduling.
    EXPECT_FALSE(helper->arm());
    fixture.old.killAndReap();
    EXPECT_FALSE(hasUnreapedChildren());
    EXPECT_FALSE(fixture.relaunched());
}

TEST(AppRelaunchHelperTest, ArmingFailsOnceTheScriptOrItsPermitIsGone) {
    RelaunchFixture fixture;
    const auto helper = AppRelaunchHelper::make(
        {.executable = fixture.program, .oldProcess = fixture.old.pid(), .permitFolder = fixture.scratch.path()});
    const auto expectExpired = [](const Result<void>& armed) {
        ASSERT_FALSE(armed);
        EXPECT_EQ(armed.error().domain, ErrorDomain::restart);
        EXPECT_EQ(armed.error().code, 1);
    };

    // A permit replaced by a link is not followed.
    helper->schedule([](Result<void>) {});
    const fs::path permit = *helper->permit();
    const fs::path target = fixture.scratch / "target";
    std::ofstream(target) << "untouched";
    // Should the script look between the removal and the creation of the link, it ends, and arming
    // fails all the same.
    fs::remove(permit);
    fs::create_symlink(target, permit);
    expectExpired(helper->arm());
    EXPECT_EQ(testing::readFile(target), "untouched");
    fs::remove(permit);

    // The script ends by itself when its permit goes; a permit put back afterwards revives nothing.
    helper->schedule([](Result<void>) {});
    const fs::path secondPermit = *helper->permit();
    fs::remove(secondPermit);
    // The sleep still runs, so the exited child can only be the script. The check does not reap
    // it, which leaves its end for arming to discover.
    ASSERT_TRUE(testing::eventually(hasExitedChild));
    std::ofstream(secondPermit) << "waiting\n";
    expectExpired(helper->arm());
    EXPECT_FALSE(hasExitedChild());  // arming found the script ended, and reaped it
    // The helper still holds the permit's path, so cancelling removes the file that was put back.
    helper->cancel();
    EXPECT_FALSE(fs::exists(secondPermit));
    fixture.old.killAndReap();
    EXPECT_FALSE(hasUnreapedChildren());
}

TEST(AppRelaunchHelperTest, OnlyAnExecutableRegularFileCanBeRelaunched) {
    RelaunchFixture fixture;
    const fs::path plain = fixture.scratch / "plain";
    std::ofstream(plain) << "data";
    // The rows are a file without execute permission, a folder, a missing path and a relative
    // path. A folder can carry execute permission, so that bit alone would not rule it out.
    for (const fs::path& executable :
         {plain, fixture.folder, fixture.scratch / "missing", fs::path("relative/corvale")}) {
        const auto helper = AppRelaunchHelper::make(
            {.executable = executable, .oldProcess = fixture.old.pid(), .permitFolder = fixture.folder});
        std::optional<Result<void>> scheduled;
        helper->schedule([&](Result<void> result) { scheduled = std::move(result); });
        ASSERT_TRUE(scheduled) << executable;
        ASSERT_FALSE(*scheduled) << executable;
        EXPECT_EQ(scheduled->error().domain, ErrorDomain::restart);
        EXPECT_EQ(scheduled->error().code, 1);
        EXPECT_FALSE(helper->permit());
    }
    // Permits would go into the program's own folder here, so a single entry shows that none was
    // left.
    EXPECT_EQ(std::distance(fs::directory_iterator(fixture.folder), fs::directory_iterator()), 1);  // the program only
    fixture.old.killAndReap();
    EXPECT_FALSE(hasUnreapedChildren());  // no script was started
}

TEST(AppRelaunchHelperTest, GoingAwayArmedLeavesTheScriptToRelaunchAndOtherwiseCancels) {
    RelaunchFixture fixture;
    const fs::path permits = fixture.scratch / "permits";
    fs::create_directories(permits);
    const AppRelaunchHelper::Configuration configuration{
        .executable = fixture.program, .oldProcess = fixture.old.pid(), .permitFolder = permits};

    // The temporary pointer dies at the end of this statement, so the destructor has cancelled
    // before the next line looks.
    AppRelaunchHelper::make(configuration)->schedule([](Result<void>) {});  // gone at once, unarmed
    EXPECT_TRUE(fs::is_empty(permits));
    EXPECT_FALSE(hasExitedChild());  // its script was killed and reaped

    {
        // The scope destroys the armed helper while the old process still runs, so the script has
        // to finish the wait without it.
        const auto helper = AppRelaunchHelper::make(configuration);
        helper->schedule([](Result<void>) {});
        ASSERT_TRUE(helper->arm());
    }
    fixture.old.killAndReap();
    ASSERT_TRUE(testing::eventually([&] { return fixture.relaunched(); }));
    int status = 0;
    // The sleep is already reaped, and exec kept the script's process identifier, so the one child
    // left is the relaunched program.
    ASSERT_GT(::waitpid(-1, &status, 0), 0);  // the relaunched stand-in, left to this process to reap
    EXPECT_EQ(testing::readFile(fixture.record), "gone 0\n");
}

TEST(AppRelaunchHelperTest, PermitsGoToTheRuntimeFolderWhenThereIsOne) {
    {
        // The folder need not exist: the function looks only at the leading slash.
        const testing::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(AppRelaunchHelper::defaultPermitFolder(), "/run/user/4242");
    }
    // No value and the relative "run" both fall back to the temporary folder.
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("run")}) {
        const testing::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(AppRelaunchHelper::defaultPermitFolder(), fs::temp_directory_path());
    }
}

}  // namespace
}  // namespace corvale
