/*
 * Registers a program to start at login by writing, masking or removing a desktop entry, and
 * reports whether the entry in effect starts that program. Reading walks the user's folder and
 * then the system folders, and the first entry found decides, even when it is unreadable. Changes
 * touch the user's entry alone; a system entry is countered with a hidden user entry of the same
 * name. Nothing is cached between calls, so status reflects the disk at the time of the call.
 */
#include "CorvaleCore/services/LoginItemService.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/platform/xdg/DesktopEntry.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/UserFolders.h"
#include "CorvaleCore/services/ServicesDefaults.h"
#include "CorvaleCore/services/ServicesError.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ranges>
#include <system_error>

namespace corvale {

namespace {

namespace fs = std::filesystem;
using Status = LoginItemState::Status;

constexpr LocalizedText programNotFoundText{"LoginItemServiceIntl", "programNotFound",
                                            "Corvale cannot find its own program to start at login.",
                                            "LoginItemService: programNotFound."};
constexpr LocalizedText unsupportedProgramPathText{
    "LoginItemServiceIntl", "unsupportedProgramPath",
    "Corvale cannot start at login from here: the name of its folder cannot be written into an autostart entry.",
    "LoginItemService: unsupportedProgramPath."};
const LocalizedTextTable table{&programNotFoundText, &unsupportedProgramPathText};

constexpr mode_t folderMode = 0700;
constexpr mode_t entryMode = 0644;

Error loginItemError(const LocalizedText& text) { return corvaleError(ErrorDomain::loginItem, localized(text)); }

// The entry's file name without its suffix: "org.corvale.Corvale.desktop" becomes
// "org.corvale.Corvale". The constant must end in ".desktop", because the cut goes by length and
// does not look at the characters. The result also serves as the Icon name.
std::string entryId() {
    std::string id(ServicesDefaults::autostartEntryName);
    id.resize(id.size() - std::string_view(".desktop").size());
    return id;
}

/// The entry in `folder`, when something is there (a dangling link included). An error other than
/// a missing file or folder counts as something there, which cannot be read.
std::optional<fs::path> entryIn(const fs::path& folder) {
    const fs::path entry = folder / ServicesDefaults::autostartEntryName;
    std::error_code error;
    // Does not follow links, so a dangling link is found here and stops the search instead of
    // letting a system entry take over.
    const fs::file_status status = fs::symlink_status(entry, error);
    // With permission denied, for instance, the path is returned, reading it then fails and status
    // gives notFound rather than "no entry".
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) return entry;
    if (!fs::exists(status)) return std::nullopt;
    return entry;
}

/// The entry at `path`, or nothing when it cannot be read as an application's entry.
std::optional<DesktopEntry> readEntry(const fs::path& path) {
    const std::optional<std::string> text = readDesktopFile(path);
    if (!text) return std::nullopt;
    return parseDesktopEntry(*text, entryId());
}

bool startsNothing(const DesktopEntry& entry) { return entry.hidden || !entry.autostartEnabled; }

std::vector<fs::path> systemAutostartFolders() {
    // The order of the search folders is kept, since it decides which system entry wins.
    std::vector<fs::path> folders = xdgSearchFolders("XDG_CONFIG_DIRS", "/etc/xdg");
    for (fs::path& folder : folders)
        folder /= "autostart";
    return folders;
}

}  // namespace

LoginItemService::LoginItemService(fs::path executable, fs::path userAutostartFolder,
                                   std::vector<fs::path> systemAutostartFolders)
    : executable_(std::move(executable)),
      userAutostartFolder_(std::move(userAutostartFolder)),
      systemAutostartFolders_(std::move(systemAutostartFolders)) {}

// The folders are taken from the environment once, here; the returned value does not follow later
// changes of the variables.
LoginItemService LoginItemService::forThisApplication() {
    return LoginItemService(currentExecutable(), xdgBaseFolder("XDG_CONFIG_HOME", ".config") / "autostart",
                            systemAutostartFolders());
}

fs::path LoginItemService::userEntry() const { return userAutostartFolder_ / ServicesDefaults::autostartEntryName; }

// Two layers of escaping, and their order matters: the path is first quoted as an Exec argument,
// then escaped as a string value, because a reader undoes them the other way round. A single
// backslash in the path thus ends up as four in the entry.
std::optional<std::string> LoginItemService::entryText(const fs::path& executable) {
    const std::optional<std::string> exec = escapedStringValue(quotedExecArgument(executable.native()));
    if (!exec) return std::nullopt;
    return "[Desktop Entry]\nType=Application\nName=" + std::string(ServicesDefaults::autostartEntryTitle) +
           "\nExec=" + *exec + "\nIcon=" + entryId() + "\nTerminal=false\n";
}

// Has no Exec line, since a hidden entry starts nothing, and therefore does not depend on whether
// the program's path can be written.
std::string LoginItemService::hiddenEntryText() {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(ServicesDefaults::autostartEntryTitle) +
           "\nHidden=true\n";
}

Status LoginItemService::status() const {
    // A relative path would mean a different file depending on the working directory, so it is
    // refused before the disk is asked.
    if (!executable_.is_absolute() || !isExecutableFile(executable_)) return Status::notFound;
    std::vector<fs::path> folders{userAutostartFolder_};
    folders.insert(folders.end(), systemAutostartFolders_.begin(), systemAutostartFolders_.end());
    for (const fs::path& folder : folders) {
        const std::optional<fs::path> path = entryIn(folder);
        if (!path) continue;
        const std::optional<DesktopEntry> entry = readEntry(*path);
        // An unreadable entry still hides those in later folders, so the search ends here instead
        // of going on.
        if (!entry) return Status::notFound;
        if (startsNothing(*entry)) return Status::disabled;
        // Just the program counts: an entry that adds arguments such as "--hidden" is still this
        // program's.
        const std::optional<std::string> program = execProgram(entry->exec);
        const std::optional<fs::path> started = program ? programOnPath(*program) : std::nullopt;
        std::error_code error;
        // Compares the files and not the spelling of the paths, so a link to the program matches.
        // A failed comparison counts as another program.
        if (!started || !fs::equivalent(*started, executable_, error) || error) return Status::notFound;
        return Status::enabled;
    }
    return Status::disabled;
}

// Enabling replaces whatever entry the user has. Disabling first removes it and then looks at what
// the system folders would start in its place.
Result<void> LoginItemService::setEnabled(bool enable) const {
    if (enable) {
        if (!executable_.is_absolute() || !isExecutableFile(executable_))
            return fail(loginItemError(programNotFoundText));
        // Made before anything is written, so a path that cannot be expressed leaves an existing
        // entry as it was.
        const std::optional<std::string> text = entryText(executable_);
        if (!text) return fail(loginItemError(unsupportedProgramPathText));
        return writeUserEntry(*text);
    }
    const fs::path entry = userEntry();
    // A missing entry is the wanted outcome and no error. When the entry is a link, unlink removes
    // the link and leaves its target alone.
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT) return fail(posixError(errno, "remove " + entry.string()));
    // A system entry of the same name would now be in effect: mask it.
    for (const fs::path& folder : systemAutostartFolders_) {
        const std::optional<fs::path> path = entryIn(folder);
        if (!path) continue;
        const std::optional<DesktopEntry> systemEntry = readEntry(*path);
        // The first system entry found decides, as in status. One that starts nothing already has
        // the wanted effect, while one that cannot be read is masked like an active one.
        if (systemEntry && startsNothing(*systemEntry)) return {};
        return writeUserEntry(hiddenEntryText());
    }
    return {};
}

Result<void> LoginItemService::showAutostartFolder(FileManager& fileManager) const {
    if (auto created = createDirectories(userAutostartFolder_, folderMode); !created) return created;
    return fileManager.openFolder(userAutostartFolder_);
}

// The folder has to exist before the entry can be written into it, so its failure is returned
// first and nothing is written.
Result<void> LoginItemService::writeUserEntry(std::string_view text) const {
    if (auto created = createDirectories(userAutostartFolder_, folderMode); !created) return created;
    const auto replacement = writeFileAtomically(userEntry(), byteViewOf(text), entryMode);
    if (!replacement) return fail(replacement.error());
    return {};
}

}  // namespace corvale
