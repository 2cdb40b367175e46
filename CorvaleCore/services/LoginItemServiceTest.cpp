/*
 * Exercises the autostart registration against real files in a temporary directory, so that the
 * user's and system's own autostart folders are left alone. AutostartFixture supplies the folders
 * and an executable script as the program, and hands out services bound to them. The tests place
 * entries by hand or through setEnabled, then read back the status, the file's text and the
 * folder's mode. Some need outside help: desktop-file-validate judges written entries, and a
 * script plays the file opener.
 */
#include "CorvaleCore/services/LoginItemService.h"

#include "CorvaleCore/platform/xdg/DesktopEntry.h"
#include "CorvaleCore/platform/xdg/XdgFileManager.h"
#include "CorvaleCore/services/ServicesError.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/ExecutableScript.h"
#include "tests/support/FileTrees.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using Status = LoginItemState::Status;

/// A private XDG configuration: the user's autostart folder, one system autostart folder, and a
/// stand-in for the installed program in a folder whose name a desktop entry must quote and escape.
struct AutostartFixture {
    // Declared first because the paths below are built from it while the fixture is constructed.
    testing::TemporaryDirectory scratch;
    fs::path userFolder = scratch / "config" / "autostart";
    fs::path systemFolder = scratch / "xdg" / "autostart";
    // The folder's name gathers characters with a meaning in an Exec line: spaces, quotes, a
    // dollar sign, backquotes, a backslash and percent signs, including the field code "%U". A
    // slip in either layer of escaping would yield another path.
    fs::path program = scratch / "opt" / "it's a \"quoted\" $HOME `id` \\ 100% %U" / "corvale";

    // Creates the program but neither autostart folder, so tests start without entries and can see
    // whether the service creates the user's folder.
    AutostartFixture() {
        fs::create_directories(program.parent_path());
        testing::writeExecutableScript(program, "exit 0\n");
    }

    [[nodiscard]] LoginItemService service() const { return service(program); }
    // Lets a test register some other path, such as a missing or relative one, in the same
    // folders.
    [[nodiscard]] LoginItemService service(const fs::path& executable) const {
        return LoginItemService(executable, userFolder, {systemFolder});
    }

    // Writes the text as given, creating the folder when needed and replacing an earlier entry,
    // without going through the service.
    void writeEntry(const fs::path& folder, std::string_view text) const {
        fs::create_directories(folder);
        std::ofstream(folder / "org.corvale.Corvale.desktop") << text;
    }
    [[nodiscard]] fs::path userEntry() const { return userFolder / "org.corvale.Corvale.desktop"; }
};

/// An entry as another program or an older version may have left it, starting `exec`.
std::string entryStarting(std::string_view exec, std::string_view extraLines = "") {
    // `exec` goes in unchanged, so a path with special characters must already be quoted and
    // escaped. Extra lines need their own line feeds at the end.
    return "[Desktop Entry]\nType=Application\nName=Corvale\nExec=" + std::string(exec) + "\n" +
           std::string(extraLines);
}

// Walks one registration through its whole life: absent, written, written again, removed, and
// removed once more.
TEST(LoginItemServiceTest, TheWrittenEntryIsValidReadsBackAndStartsThisProgram) {
    AutostartFixture fixture;
    const LoginItemService service = fixture.service();
    // Not even the autostart folder exists yet, which must read as "no entry" and not as a
    // failure.
    EXPECT_EQ(service.status(), Status::disabled);

    ASSERT_TRUE(service.setEnabled(true));
    EXPECT_EQ(service.status(), Status::enabled);
    EXPECT_TRUE(service.isRegistered());

    const testing::ProgramOutcome validation =
        testing::runToEnd("/usr/bin/desktop-file-validate", {fixture.userEntry().string()});
    // Comparing the whole outcome also catches warnings, which the validator may print while still
    // exiting with 0.
    EXPECT_EQ(validation, (testing::ProgramOutcome{.exitStatus = 0, .output = "", .errors = ""}));

    // Read back as a session manager reads it, the entry starts exactly this program.
    const std::optional<DesktopEntry> entry =
        parseDesktopEntry(testing::readFile(fixture.userEntry()), "org.corvale.Corvale");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Corvale");
    EXPECT_FALSE(entry->hidden);
    // Exactly one argument, equal to the path: a space that split it or a "%U" taken for a field
    // code would change the list.
    EXPECT_EQ(execArguments(entry->exec), std::vector<std::string>{fixture.program.string()});

    struct stat folder {};
    ASSERT_EQ(::stat(fixture.userFolder.c_str(), &folder), 0);
    // The mask drops the file type bits that st_mode also holds, leaving 0700 to compare.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    ASSERT_TRUE(service.setEnabled(true));  // again: the same entry
    EXPECT_EQ(service.status(), Status::enabled);

    ASSERT_TRUE(service.setEnabled(false));
    EXPECT_FALSE(fs::exists(fixture.userEntry()));
    EXPECT_EQ(service.status(), Status::disabled);
    ASSERT_TRUE(service.setEnabled(false));  // nothing left to remove is no error
}

// Each row gives the text of the user's entry, of the system's entry, or neither, and the status
// that must follow. The later rows cover both folders, where the user's entry must win whether it
// is the hidden one or the active one.
TEST(LoginItemServiceTest, TheStatusFollowsTheEntryInEffect) {
    struct Case {
        std::string name;
        std::optional<std::string> userEntry;
        std::optional<std::string> systemEntry;
        Status status;
    };
    AutostartFixture fixture;
    // Has a value because the fixture's path can be written into an entry; these are the same two
    // steps that entryText takes.
    const std::string quotedProgram = *escapedStringValue(quotedExecArgument(fixture.program.string()));
    // Another name for the same program in another folder, so comparing path strings would fail
    // where comparing files succeeds.
    const fs::path link = fixture.scratch / "bin" / "corvale";
    fs::create_directories(link.parent_path());
    fs::create_symlink(fixture.program, link);

    const std::vector<Case> cases = {
        {"no entry", std::nullopt, std::nullopt, Status::disabled},
        {"this program", entryStarting(quotedProgram), std::nullopt, Status::enabled},
        {"this program with arguments and an env prefix", entryStarting("env LANG=C " + quotedProgram + " --hidden %U"),
         std::nullopt, Status::enabled},
        {"this program through a link", entryStarting(link.string()), std::nullopt, Status::enabled},
        {"hidden", entryStarting(quotedProgram, "Hidden=true\n"), std::nullopt, Status::disabled},
        {"hidden without anything else", "[Desktop Entry]\nHidden=true\n", std::nullopt, Status::disabled},
        {"turned off", entryStarting(quotedProgram, "X-GNOME-Autostart-enabled=false\n"), std::nullopt,
         Status::disabled},
        {"another program", entryStarting("/usr/bin/true"), std::nullopt, Status::notFound},
        {"a program that is gone", entryStarting("/opt/old/corvale"), std::nullopt, Status::notFound},
        {"not an application's entry", "[Desktop Entry]\nType=Link\nName=Corvale\nURL=x\n", std::nullopt,
         Status::notFound},
        {"a system entry", std::nullopt, entryStarting(quotedProgram), Status::enabled},
        {"a system entry masked by the user's", "[Desktop Entry]\nHidden=true\n", entryStarting(quotedProgram),
         Status::disabled},
        {"the user's entry outranks a hidden system one", entryStarting(quotedProgram),
         "[Desktop Entry]\nHidden=true\n", Status::enabled},
    };
    for (const Case& c : cases) {
        // Both folders are cleared so that a row's entry cannot decide the status of the next one.
        fs::remove_all(fixture.userFolder);
        fs::remove_all(fixture.systemFolder);
        if (c.userEntry) fixture.writeEntry(fixture.userFolder, *c.userEntry);
        if (c.systemEntry) fixture.writeEntry(fixture.systemFolder, *c.systemEntry);
        EXPECT_EQ(fixture.service().status(), c.status) << c.name;
    }
}

// The first half breaks the entry while the program is fine; the second breaks the program while
// no entry is left.
TEST(LoginItemServiceTest, EntriesThatCannotBeReadAndProgramsThatCannotBeFoundAreNotFound) {
    AutostartFixture fixture;
    // Written for its side effect: it creates the folder, and the entry is then removed to make
    // room for the link.
    fixture.writeEntry(fixture.userFolder, entryStarting("/usr/bin/true"));
    fs::remove(fixture.userEntry());
    fs::create_symlink(fixture.scratch / "nowhere.desktop", fixture.userEntry());
    EXPECT_EQ(fixture.service().status(), Status::notFound);  // a dangling link
    fs::remove(fixture.userEntry());
    // Something with the entry's name exists but has no text to parse, which must not be taken for
    // "no entry".
    fs::create_directory(fixture.userEntry());
    EXPECT_EQ(fixture.service().status(), Status::notFound);  // a folder
    fs::remove(fixture.userEntry());

    // The program itself cannot be found: whatever the entries say.
    const fs::path plain = fixture.scratch / "plain";
    std::ofstream(plain) << "data";
    // In turn: nothing at the path, a file without execute permission, an empty path, and a
    // relative one that fails whatever the working directory holds.
    for (const fs::path& executable : {fixture.scratch / "missing", plain, fs::path(), fs::path("corvale")}) {
        const LoginItemService service = fixture.service(executable);
        EXPECT_EQ(service.status(), Status::notFound) << executable;
        const Result<void> enabled = service.setEnabled(true);
        ASSERT_FALSE(enabled) << executable;
        EXPECT_EQ(enabled.error().domain, ErrorDomain::loginItem);
        // The refusal must come before the entry is written, or an unusable one would remain.
        EXPECT_FALSE(fs::exists(fixture.userEntry())) << executable;
    }
}

// Follows the user's entry through four states: another program's, this program's, the hidden
// mask, and this program's again. At the end it is removed without a mask.
TEST(LoginItemServiceTest, EnablingReplacesAnEntryForAnotherProgramAndDisablingMasksASystemEntry) {
    AutostartFixture fixture;
    const LoginItemService service = fixture.service();
    fixture.writeEntry(fixture.userFolder, entryStarting("/opt/old/corvale"));
    ASSERT_EQ(service.status(), Status::notFound);
    ASSERT_TRUE(service.setEnabled(true));
    EXPECT_EQ(service.status(), Status::enabled);

    // A system entry would start the program once the user's entry is gone: a hidden one masks it.
    fixture.writeEntry(fixture.systemFolder,
                       entryStarting(*escapedStringValue(quotedExecArgument(fixture.program.string()))));
    // Two steps happen inside: the user's entry is removed, then the system entry is found to
    // start the program and the hidden text is written in the same place.
    ASSERT_TRUE(service.setEnabled(false));
    EXPECT_EQ(service.status(), Status::disabled);
    ASSERT_TRUE(fs::exists(fixture.userEntry()));
    EXPECT_EQ(testing::readFile(fixture.userEntry()), LoginItemService::hiddenEntryText());
    // The mask has to be a valid entry too, although it lacks an Exec line.
    EXPECT_EQ(testing::runToEnd("/usr/bin/desktop-file-validate", {fixture.userEntry().string()}).exitStatus, 0);

    ASSERT_TRUE(service.setEnabled(true));  // the mask makes way for the user's entry
    EXPECT_EQ(service.status(), Status::enabled);

    // A system entry that starts nothing needs no mask.
    fixture.writeEntry(fixture.systemFolder, "[Desktop Entry]\nHidden=true\n");
    // The user's entry from the step above is still there. It is removed, and the hidden system
    // entry ends the work before a mask is written.
    ASSERT_TRUE(service.setEnabled(false));
    EXPECT_FALSE(fs::exists(fixture.userEntry()));
    EXPECT_EQ(service.status(), Status::disabled);
}

TEST(LoginItemServiceTest, AFailedWriteIsReportedAndChangesNothing) {
    AutostartFixture fixture;
    fs::create_directories(fixture.userFolder.parent_path());
    // A regular file in the folder's place makes creating the folder fail without relying on
    // permissions, which would not stop a test run as root.
    std::ofstream(fixture.userFolder) << "a file where the folder should be";
    const Result<void> enabled = fixture.service().setEnabled(true);
    ASSERT_FALSE(enabled);
    // The error comes from the file system and so carries its code, unlike the localized refusals
    // of a program or path.
    EXPECT_NE(enabled.error().code, 0);
    // Looking for an entry beneath a regular file gives "not a directory", which the service
    // treats as no entry, hence disabled and not notFound.
    EXPECT_EQ(fixture.service().status(), Status::disabled);
}

TEST(LoginItemServiceTest, APathThatNoDesktopEntryCanCarryIsRefused) {
    AutostartFixture fixture;
    // A bell character is allowed in a Linux file name but not in a desktop entry, so the program
    // exists and can run while its path cannot be written.
    const fs::path program = fixture.scratch / "bell\a" / "corvale";
    fs::create_directories(program.parent_path());
    testing::writeExecutableScript(program, "exit 0\n");
    // Checked directly because a missing program fails with the same error domain; this shows that
    // the path's text is the reason.
    EXPECT_EQ(LoginItemService::entryText(program), std::nullopt);
    const Result<void> enabled = fixture.service(program).setEnabled(true);
    ASSERT_FALSE(enabled);
    EXPECT_EQ(enabled.error().domain, ErrorDomain::loginItem);
    EXPECT_FALSE(fs::exists(fixture.userEntry()));
}

TEST(LoginItemServiceTest, ShowingTheAutostartFolderCreatesItAndHandsItToTheFileManager) {
    AutostartFixture fixture;
    const fs::path record = fixture.scratch / "opened";
    const fs::path opener = fixture.scratch / "opener";
    // The opener writes its argument to a side file and then renames it to `record`. The record
    // therefore appears complete, and the wait below cannot catch it half written.
    testing::writeExecutableScript(opener,
                                   "printf '%s' \"$1\" > \"$0.part\" && mv \"$0.part\" \"" + record.string() + "\"\n");
    XdgFileManager fileManager(opener.string());

    ASSERT_TRUE(fixture.service().showAutostartFolder(fileManager));
    // The opener is a separate process that may finish after the call has returned, so its record
    // is waited for.
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(record); }));
    EXPECT_EQ(testing::readFile(record), fixture.userFolder.string());
    struct stat folder {};
    ASSERT_EQ(::stat(fixture.userFolder.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace corvale
