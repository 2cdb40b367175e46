/*
 * Runs the catalogue against real folders in a temporary directory: entries are written as files,
 * then looked up through the index. The tests rely on `checkedIndex` because it waits for the
 * queue to look at the folders, while `index` may still answer with an older result. Comparing the
 * returned pointers shows whether a scan has replaced the index. The static helpers are tested
 * without a catalogue.
 */
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is closed and complete before the catalogue is next asked
// to look.
void writeEntry(const fs::path& file, std::string_view body) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << body << "\n";
}

std::vector<std::string> ids(const DesktopEntryIndex& index) {
    std::vector<std::string> result;
    for (const DesktopEntry& entry : index.entries())
        result.push_back(entry.id);
    // Comparisons then depend on which entries were found, not on the order in which the scan met
    // them.
    std::ranges::sort(result);
    return result;
}

class DesktopEntryCatalogTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder;
    fs::path user = folder / "user";
    fs::path system = folder / "system";
    // Declared after the folder, so the catalogue and its queue end before the directory does. Its
    // first scan starts before a test has written a file, and the middle path is never created, so
    // a missing data folder is covered throughout.
    DesktopEntryCatalog catalog{{user, folder / "missing", system}};
};

TEST_F(DesktopEntryCatalogTest, ScansSubfoldersAndHonoursPrecedence) {
    writeEntry(system / "applications/org.example.Editor.desktop", "Name=System Editor\nExec=editor");
    writeEntry(user / "applications/org.example.Editor.desktop", "Name=User Editor\nExec=my-editor");
    writeEntry(system / "applications/kde4/konsole.desktop", "Name=Konsole\nExec=konsole");
    writeEntry(system / "applications/removed.desktop", "Name=Removed\nExec=removed");
    // The user folder comes first, so this hidden entry masks the visible one of the same id below
    // `system`.
    writeEntry(user / "applications/removed.desktop", "Hidden=true");
    // Well formed, but left out because the program it names in `TryExec` does not exist.
    writeEntry(system / "applications/absent.desktop", "Name=Absent\nTryExec=/nonexistent/program\nExec=absent");
    writeEntry(system / "applications/readme.txt", "Name=Not a desktop file");
    std::ofstream(system / "applications/garbage.desktop") << "\x01\x02 no entry here";

    const auto index = catalog.checkedIndex();
    EXPECT_EQ(ids(*index), (std::vector<std::string>{"kde4-konsole", "org.example.Editor"}));
    ASSERT_NE(index->entry("org.example.Editor"), nullptr);
    EXPECT_EQ(index->entry("org.example.Editor")->name, "User Editor");
    EXPECT_EQ(index->entry("removed"), nullptr);
}

TEST_F(DesktopEntryCatalogTest, RescansWhenAFolderChangesOrOnDemand) {
    writeEntry(user / "applications/first.desktop", "Name=First");
    const auto before = catalog.checkedIndex();
    EXPECT_EQ(catalog.checkedIndex(), before) << "an unchanged folder is not scanned again";

    writeEntry(system / "applications/sub/second.desktop", "Name=Second");
    EXPECT_EQ(catalog.index(), before) << "the last complete index answers at once, without the disk";
    EXPECT_EQ(ids(*catalog.checkedIndex()), (std::vector<std::string>{"first", "sub-second"}));

    // Rewriting a file in place leaves the folder's time alone; reload picks it up.
    std::ofstream(user / "applications/first.desktop") << "[Desktop Entry]\nType=Application\nName=Renamed\n";
    catalog.reload();
    EXPECT_EQ(catalog.checkedIndex()->entry("first")->name, "Renamed");
}

TEST_F(DesktopEntryCatalogTest, TellsItsObserversOfEachNewIndex) {
    // Atomic because the observer adds to it on the catalogue's queue while this thread reads it.
    std::atomic<int> changes = 0;
    Subscription subscription = catalog.observeIndexChanges([&] { ++changes; });
    const auto first = catalog.checkedIndex();
    // The first scan may end before or after the observer is registered, so later expectations are
    // relative to this count.
    const int afterFirstScan = changes;

    EXPECT_EQ(catalog.checkedIndex(), first);
    EXPECT_EQ(changes, afterFirstScan) << "no new index, no news";

    writeEntry(user / "applications/first.desktop", "Name=First");
    const auto second = catalog.checkedIndex();
    EXPECT_NE(second, first);
    EXPECT_EQ(changes, afterFirstScan + 1);

    subscription.reset();
    // The reload builds a new index object although no file changed, so the steady count below is
    // due to the ended subscription.
    catalog.reload();
    EXPECT_NE(catalog.checkedIndex(), second);
    EXPECT_EQ(changes, afterFirstScan + 1) << "an ended subscription hears nothing";
}

TEST(DesktopEntryCatalogLifetimeTest, AnIndexIsThereAtOnceAndTheCatalogueEndsWhileScanning) {
    testing::TemporaryDirectory folder;
    for (int entry = 0; entry < 300; ++entry)
        writeEntry(folder / ("applications/app" + std::to_string(entry) + ".desktop"), "Name=App");
    for (int round = 0; round < 5; ++round) {
        // Destroyed at the end of the round, so its destructor may have to stop a scan of the 300
        // files part way.
        DesktopEntryCatalog catalog{{folder.path()}};
        EXPECT_NE(catalog.index(), nullptr) << "an empty index until the first scan ends";
    }
    DesktopEntryCatalog catalog{{folder.path()}};
    EXPECT_EQ(catalog.checkedIndex()->entries().size(), 300u);
}

TEST(DesktopEntryCatalogStaticTest, DataFoldersFollowTheEnvironment) {
    struct Case {
        const char* dataHome;
        const char* dataDirs;
        std::vector<fs::path> expected;
    };
    // A null pointer stands for an unset variable. In the last case the relative home gives way to
    // the default, and `relative:/x::` leaves only `/x`: the relative piece and the two empty ones
    // are ignored.
    const std::vector<Case> cases = {
        {"/data/home", "/a:/b", {"/data/home", "/a", "/b"}},
        {nullptr, nullptr, {"/home/tester/.local/share", "/usr/local/share", "/usr/share"}},
        {"relative", "relative:/x::", {"/home/tester/.local/share", "/x"}},
    };
    // Copies the value, as the pointer from `getenv` may not survive a later `setenv` of that
    // name.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    };
    const auto home = saved("HOME"), dataHome = saved("XDG_DATA_HOME"), dataDirs = saved("XDG_DATA_DIRS");
    ::setenv("HOME", "/home/tester", 1);
    for (const Case& c : cases) {
        restore("XDG_DATA_HOME", c.dataHome ? std::optional<std::string>(c.dataHome) : std::nullopt);
        restore("XDG_DATA_DIRS", c.dataDirs ? std::optional<std::string>(c.dataDirs) : std::nullopt);
        EXPECT_EQ(DesktopEntryCatalog::defaultDataFolders(), c.expected) << (c.dataHome ? c.dataHome : "unset");
    }
    // Reached even when a case failed, since `EXPECT_EQ` carries on, so later tests in the process
    // get their environment back.
    restore("HOME", home);
    restore("XDG_DATA_HOME", dataHome);
    restore("XDG_DATA_DIRS", dataDirs);
}

TEST(DesktopEntryCatalogStaticTest, DesktopFileIds) {
    EXPECT_EQ(DesktopEntryCatalog::desktopFileId("org.keepassxc.KeePassXC.desktop"), "org.keepassxc.KeePassXC");
    EXPECT_EQ(DesktopEntryCatalog::desktopFileId("kde4/konsole.desktop"), "kde4-konsole");
    // Each slash becomes a dash, so files in different subfolders keep distinct ids: `b/c.desktop`
    // would give `b-c`.
    EXPECT_EQ(DesktopEntryCatalog::desktopFileId("a/b/c.desktop"), "a-b-c");
}

}  // namespace
}  // namespace corvale
