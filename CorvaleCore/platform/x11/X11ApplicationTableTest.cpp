/*
 * Exercises the table with hand-written scans instead of a display. The first test passes three
 * scans through one table and follows the same handles across them, so each step depends on the
 * one before. The second compares how the end of a process becomes known with a tracker and
 * without one, while counting process table reads. Both use real processes, since a tracker needs
 * a live one to follow.
 */
#include "CorvaleCore/platform/x11/X11ApplicationTable.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "tests/support/CountingProcessTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace corvale::x11 {
namespace {

std::vector<std::optional<std::string>> identities(const std::vector<std::shared_ptr<RunningApplication>>& list) {
    std::vector<std::optional<std::string>> result;
    for (const auto& application : list)
        result.push_back(application->bundleIdentifier());
    return result;
}

TEST(X11ApplicationTableTest, KeepsOneHandlePerApplicationAndReportsChanges) {
    const auto processes = std::make_shared<ProcessTable>();
    // The empty weak pointer means the handles have no workspace to ask, which is why nothing
    // counts as active below.
    X11ApplicationTable table({});
    const ApplicationKey self{::getpid(), processes->startTime(::getpid()).value_or(0), ""};
    const ApplicationKey remote{0, 0, "org.example.Remote"};
    const ProcessTrackers trackers{{self, std::make_shared<TrackedProcess>(self.pid, self.startTime, processes)}};

    // The first scan: everything launched.
    X11ApplicationTable::Changes changes =
        table.replace({{remote, "org.example.Remote", {21}}, {self, "Self", {11, 12}}}, trackers);
    // The remote application comes first because its pid is 0, whatever the pid of this process
    // is.
    EXPECT_EQ(identities(changes.launched), (std::vector<std::optional<std::string>>{"org.example.Remote", "Self"}));
    EXPECT_TRUE(changes.terminated.empty());
    const auto selfHandle = table.running(self);
    const auto remoteHandle = table.running(remote);
    ASSERT_TRUE(selfHandle && remoteHandle);
    // The handle exists already, so the other identity and the null tracker given here have no
    // effect.
    EXPECT_EQ(table.handle(self, "ignored", nullptr), selfHandle) << "one handle per application";
    EXPECT_EQ(selfHandle->windows(), (std::vector<xcb_window_t>{11, 12}));
    EXPECT_FALSE(selfHandle->isTerminated());
    EXPECT_FALSE(selfHandle->isActive()) << "no workspace: nothing is in front";

    // The remote application goes; this process changes identity (its desktop entry became known).
    changes = table.replace({{self, "org.example.Self", {12}}}, trackers);
    // The key of this process is unchanged, so a new identity is an update of the same handle and
    // not a launch.
    EXPECT_TRUE(changes.launched.empty());
    ASSERT_EQ(changes.terminated.size(), 1u);
    EXPECT_EQ(changes.terminated.front(), remoteHandle);
    EXPECT_TRUE(remoteHandle->isTerminated());
    EXPECT_TRUE(remoteHandle->windows().empty());
    EXPECT_EQ(selfHandle->bundleIdentifier(), "org.example.Self");
    EXPECT_EQ(selfHandle->windows(), std::vector<xcb_window_t>{12});
    EXPECT_EQ(table.running(remote), nullptr);

    // It comes back: a new application, not the handle that ended.
    changes = table.replace({{remote, "org.example.Remote", {22}}, {self, "org.example.Self", {12}}}, trackers);
    ASSERT_EQ(changes.launched.size(), 1u);
    // The old handle is still held here, so its address cannot be reused and the comparison really
    // tells two objects apart.
    EXPECT_NE(changes.launched.front(), remoteHandle);
    EXPECT_FALSE(changes.launched.front()->isTerminated());
    EXPECT_TRUE(remoteHandle->isTerminated());
    EXPECT_EQ(identities(table.running()),
              (std::vector<std::optional<std::string>>{"org.example.Remote", "org.example.Self"}));
}

TEST(X11ApplicationTableTest, TellsTheEndOfAProcessFromItsTrackerWithoutReadingProc) {
    const auto processes = std::make_shared<testing::CountingProcessTable>();
    Result<ChildProcess> child = ChildProcess::spawn("/bin/sleep", {"600"});
    ASSERT_TRUE(child.has_value());
    // The start time is part of the key, so the tracker built from it below follows this very
    // child.
    const ApplicationKey key{child->pid(), processes->startTime(child->pid()).value_or(0), ""};
    const ApplicationKey untracked{::getpid(), processes->startTime(::getpid()).value_or(0), ""};
    X11ApplicationTable table({});
    // As the runner hands them over: a tracker for one process, none for the other (its end cannot be
    // told without /proc).
    table.replace({{key, "org.example.Child", {}}, {untracked, "org.example.Self", {}}},
                  {{key, std::make_shared<TrackedProcess>(key.pid, key.startTime, processes)}});
    const auto tracked = table.running(key);
    const auto scanned = table.running(untracked);
    ASSERT_TRUE(tracked && scanned);
    // The baseline comes after the setup, since looking up start times and building the tracker
    // read the process table themselves.
    const int reads = processes->reads();

    EXPECT_FALSE(tracked->isTerminated());
    EXPECT_FALSE(scanned->isTerminated());
    // No scan is passed to the table between this and the next checks, so a changed answer can
    // come only from the tracker.
    child->killAndReap();
    EXPECT_TRUE(tracked->isTerminated()) << "its tracker tells at once, before any scan";
    EXPECT_FALSE(scanned->isTerminated()) << "without a tracker, the scans tell";
    // An empty scan makes both keys terminated, which marks the handle without a tracker as gone
    // although its process, this test, still runs.
    table.replace({}, {});
    EXPECT_TRUE(scanned->isTerminated());
    EXPECT_EQ(processes->reads(), reads) << "nothing read in /proc";
}

}  // namespace
}  // namespace corvale::x11
