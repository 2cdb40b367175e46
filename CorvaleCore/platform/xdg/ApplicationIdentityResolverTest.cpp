/*
 * Runs the resolver against a small index built in memory, with a fixed substitute for the search
 * of $PATH. The table test goes through the steps of the window lookup, from application ids
 * through WM_CLASS and executables to the raw fallbacks, and the second test covers processes that
 * have no window. Several sample entries are there to compete with each other, so their order in
 * the list matters.
 */
#include "CorvaleCore/platform/xdg/ApplicationIdentityResolver.h"

#include <gtest/gtest.h>

#include <map>

namespace corvale {
namespace {

namespace fs = std::filesystem;

DesktopEntry application(std::string id, std::string exec, std::string wmClass = {}, bool noDisplay = false) {
    return {.id = std::move(id),
            .name = "App",
            .exec = std::move(exec),
            .startupWMClass = std::move(wmClass),
            .noDisplay = noDisplay};
}

// A fixed PATH, so that the index does not depend on the machine's programs.
std::optional<fs::path> fixedProgramPath(std::string_view program) {
    // The transparent comparison std::less<> lets a string_view be looked up without building a
    // string first.
    static const std::map<std::string, fs::path, std::less<>> installed = {
        {"keepassxc", "/usr/bin/keepassxc"}, {"gedit", "/usr/bin/gedit"}, {"shared-tool", "/usr/bin/shared-tool"}};
    // A full path is taken as it is, with no look at the disk, so the entry that starts
    // /usr/share/code/code gets its path key even where that program is not installed.
    if (program.starts_with('/')) return fs::path(program);
    const auto found = installed.find(program);
    return found == installed.end() ? std::nullopt : std::optional(found->second);
}

// "konsole" and "masked-program" are missing from the fixed PATH, so these entries can be matched
// by program name but get no path key. "hidden-helper" stands before "shown-tool" on purpose: both
// run shared-tool, and the shown one must win although it comes later.
DesktopEntryIndex sampleIndex() {
    return DesktopEntryIndex(
        {
            application("org.keepassxc.KeePassXC", "keepassxc %f", "keepassxc"),
            application("org.gnome.gedit", "gedit --new-window %U"),
            application("code", "env ELECTRON_X=1 /usr/share/code/code --unity-launch %F", "Code"),
            application("kde4-konsole", "konsole"), application("shell-script", "sh -c 'run-something'"),
            application("hidden-helper", "shared-tool --hidden", {}, true), application("shown-tool", "shared-tool"),
            application("masked", "masked-program"),
            DesktopEntry{.id = "masked", .hidden = true},  // later duplicate: ignored, the first wins
        },
        fixedProgramPath);
}

TEST(ApplicationIdentityResolverTest, ResolvesWindowsToDesktopEntryIds) {
    struct Case {
        std::string name;
        WindowApplicationHints hints;
        std::vector<fs::path> executables;
        std::optional<std::string> expected;
    };
    // Most rows leave the earlier steps without a match so that the named step decides. For
    // "/opt/keepassxc/keepassxc" neither "Xx" nor the path is known, and the file name "keepassxc"
    // finds the entry. With "/usr/lib/loader" and "gedit", the first candidate matches nothing and
    // the second does. "/usr/bin/sh" is refused as a launcher, although an entry starts sh, so the
    // class "Script" comes back unchanged.
    const std::vector<Case> cases = {
        {"GTK application id", {.gtkApplicationId = "org.gnome.gedit", .wmClassClass = "Gedit"}, {}, "org.gnome.gedit"},
        {"KDE desktop file as a path",
         {.kdeDesktopFile = "/usr/share/applications/kde4-konsole.desktop", .wmClassClass = "konsole"},
         {},
         "kde4-konsole"},
        {"KDE desktop file as an id", {.kdeDesktopFile = "org.keepassxc.KeePassXC"}, {}, "org.keepassxc.KeePassXC"},
        {"WM_CLASS class against StartupWMClass", {.wmClassInstance = "code", .wmClassClass = "Code"}, {}, "code"},
        {"StartupWMClass without regard to case",
         {.wmClassInstance = "x", .wmClassClass = "KEEPASSXC"},
         {},
         "org.keepassxc.KeePassXC"},
        {"WM_CLASS instance against StartupWMClass",
         {.wmClassInstance = "keepassxc", .wmClassClass = "Other"},
         {},
         "org.keepassxc.KeePassXC"},
        {"class against the last part of the id",
         {.wmClassInstance = "gedit-x", .wmClassClass = "Gedit"},
         {},
         "org.gnome.gedit"},
        {"unknown GTK id falls through to WM_CLASS",
         {.gtkApplicationId = "org.unknown", .wmClassClass = "Code"},
         {},
         "code"},
        {"executable path against Exec with env prefix and field codes",
         {.wmClassClass = "Electron"},
         {"/usr/share/code/code"},
         "code"},
        {"executable name against a bare Exec program",
         {.wmClassClass = "Xx"},
         {"/opt/keepassxc/keepassxc"},
         "org.keepassxc.KeePassXC"},
        {"first command-line argument when the executable says nothing",
         {.wmClassClass = "Xx"},
         {"/usr/lib/loader", "gedit"},
         "org.gnome.gedit"},
        {"an interpreter matches no entry", {.wmClassClass = "Script"}, {"/usr/bin/sh"}, "Script"},
        {"shown entry preferred over a NoDisplay one with the same program",
         {.wmClassClass = "T"},
         {"/usr/bin/shared-tool"},
         "shown-tool"},
        {"fallback: unknown GTK id", {.gtkApplicationId = "org.unknown", .wmClassClass = "Unknown"}, {}, "org.unknown"},
        {"fallback: WM_CLASS class", {.wmClassInstance = "unknown", .wmClassClass = "Unknown"}, {}, "Unknown"},
        {"fallback: WM_CLASS instance without class", {.wmClassInstance = "unknown"}, {}, "unknown"},
        {"no hints at all", {}, {"/usr/bin/nothing"}, std::nullopt},
    };
    const DesktopEntryIndex index = sampleIndex();
    for (const Case& c : cases) {
        // The inner braces build a ProcessExecutables from the row's list of paths.
        EXPECT_EQ(resolveApplicationIdentity(index, c.hints, {c.executables}), c.expected) << c.name;
    }
}

TEST(ApplicationIdentityResolverTest, ProcessesWithoutWindowsOnlyMatchExecPrograms) {
    const DesktopEntryIndex index = sampleIndex();
    EXPECT_EQ(resolveProcessIdentity(index, {{"/usr/bin/keepassxc"}}), "org.keepassxc.KeePassXC");
    // The later hidden entry of the same id must not remove the earlier one. The match itself is
    // by file name, since the program has no path in the fixed PATH.
    EXPECT_EQ(resolveProcessIdentity(index, {{"/usr/bin/masked-program"}}), "masked");
    // Both candidates are shells, so neither may lead to "shell-script", whose Exec starts with
    // sh.
    EXPECT_EQ(resolveProcessIdentity(index, {{"/usr/bin/bash", "sh"}}), std::nullopt);
    EXPECT_EQ(resolveProcessIdentity(index, {{"/usr/bin/unrelated"}}), std::nullopt);
    // No candidates at all is valid input and gives no identity.
    EXPECT_EQ(resolveProcessIdentity(index, {}), std::nullopt);
}

}  // namespace
}  // namespace corvale
