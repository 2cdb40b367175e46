/*
 * Checks the grouping of windows and the comparison of scans with tables of cases, each run
 * through the function and compared as a whole value. The cases share four fixed keys, and since
 * results come in key order, the expected lists depend on how those keys sort. No display or
 * process is needed.
 */
#include "CorvaleCore/platform/x11/X11ApplicationScan.h"

#include <gtest/gtest.h>

namespace corvale::x11 {
namespace {

// In key order these are remote (pid 0), editor, editorReused (same pid, later start time) and
// tray.
const ApplicationKey editor{100, 5000, ""};
const ApplicationKey editorReused{100, 9000, ""};  // the same identifier, a later process
const ApplicationKey tray{200, 6000, ""};
const ApplicationKey remote{0, 0, "org.example.Remote"};

TEST(X11ApplicationScanTest, GroupsWindowsByApplication) {
    struct Case {
        std::string name;
        std::vector<ScannedWindow> windows;
        std::vector<ScannedProcess> processes;
        std::vector<ScannedApplication> expected;
    };
    // In the first case windows 11 and 13 share the editor key and are joined; the identity
    // "Other" of window 13 is ignored because window 11 came first, and remote moves ahead of
    // editor because its pid is 0.
    const std::vector<Case> cases = {
        {"windows of one process, in client-list order; its first window names it; key order",
         {{11, editor, "org.example.Editor"}, {12, remote, "org.example.Remote"}, {13, editor, "Other"}},
         {},
         {{remote, "org.example.Remote", {12}}, {editor, "org.example.Editor", {11, 13}}}},
        {"a window that tells nothing of its owner",
         {{11, {}, std::nullopt}, {12, editor, std::nullopt}},
         {},
         {{editor, std::nullopt, {12}}}},
        {"a windowless process",
         {{11, editor, "org.example.Editor"}},
         {{tray, "org.example.Tray"}},
         {{editor, "org.example.Editor", {11}}, {tray, "org.example.Tray", {}}}},
        {"a process with windows is not added again",
         {{11, editor, "org.example.Editor"}},
         {{editor, "org.example.EditorDaemon"}},
         {{editor, "org.example.Editor", {11}}}},
        {"a reused identifier is another application",
         {{11, editor, "a"}, {12, editorReused, "b"}},
         {},
         {{editor, "a", {11}}, {editorReused, "b", {12}}}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applicationsOfScan(c.windows, c.processes), c.expected) << c.name;
}

TEST(X11ApplicationScanTest, DifferenceBetweenScans) {
    struct Case {
        std::string name;
        std::vector<ApplicationKey> before;
        std::vector<ApplicationKey> after;
        ScanDifference expected;
    };
    // The inputs are deliberately not always sorted: the first case differs only in order and must
    // give no change, and the first scan lists tray before remote but expects remote first.
    const std::vector<Case> cases = {
        {"nothing changed", {editor, tray}, {tray, editor}, {}},
        {"one launched", {editor}, {editor, tray}, {{tray}, {}}},
        {"one terminated", {editor, tray}, {tray}, {{}, {editor}}},
        {"a reused identifier: the old process ended, a new one launched",
         {editor},
         {editorReused},
         {{editorReused}, {editor}}},
        {"the first scan launches everything", {}, {tray, remote}, {{remote, tray}, {}}},
        {"everything gone", {remote, tray}, {}, {{}, {remote, tray}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(differenceBetweenScans(c.before, c.after), c.expected) << c.name;
}

}  // namespace
}  // namespace corvale::x11
