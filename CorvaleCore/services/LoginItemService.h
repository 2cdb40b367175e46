#pragma once

#include "CorvaleCore/platform/FileManager.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/services/LoginItemState.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// The launch-at-login registration of one program as an XDG autostart entry,
/// "org.corvale.Corvale.desktop". The entry in effect is the first one found in the user's autostart
/// folder ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart), then in the system's
/// ($XDG_CONFIG_DIRS, by default /etc/xdg, each followed by "autostart"), as session managers read
/// them. The status:
/// - `enabled`: the entry in effect is neither hidden nor turned off and starts this program (the
///   same file, also through a link or the $PATH search);
/// - `disabled`: there is no entry, or the one in effect is hidden ("Hidden=true") or turned off
///   ("X-GNOME-Autostart-enabled=false");
/// - `notFound`: the program is not an executable file, or the entry in effect cannot be read as an
///   application's entry or starts another program.
/// Registering writes the user's entry, atomically, creating its folder (0700) when missing;
/// unregistering removes it, and writes a hidden one in its place when a system entry would still
/// start the program.
///
/// A plain value that reads and writes files when asked: use it off the main thread (on the login
/// item's ".login" queue), one change at a time.
class LoginItemService {
public:
    LoginItemService(std::filesystem::path executable, std::filesystem::path userAutostartFolder,
                     std::vector<std::filesystem::path> systemAutostartFolders);

    /// The registration of the running program in the folders of this session's environment.
    [[nodiscard]] static LoginItemService forThisApplication();

    /// The registration's status, read from the disk now.
    [[nodiscard]] LoginItemState::Status status() const;
    [[nodiscard]] bool isRegistered() const { return status() == LoginItemState::Status::enabled; }

    /// Registers (`enable`) or unregisters the program. Fails with the error of the file system, or,
    /// when enabling, with a localised error when the program cannot be found or its path cannot be
    /// written into a desktop entry (it is not UTF-8 or holds control characters other than line
    /// feeds, tabs and carriage returns).
    [[nodiscard]] Result<void> setEnabled(bool enable) const;

    /// Shows the user's autostart folder in `fileManager`, creating it first when it is missing.
    [[nodiscard]] Result<void> showAutostartFolder(FileManager& fileManager) const;

    /// The text of an autostart entry that starts `executable`; nothing when the path cannot be
    /// written into a desktop entry.
    [[nodiscard]] static std::optional<std::string> entryText(const std::filesystem::path& executable);

    /// The text of the user's entry that masks a system entry: hidden, it starts nothing.
    [[nodiscard]] static std::string hiddenEntryText();

    [[nodiscard]] const std::filesystem::path& executable() const { return executable_; }
    [[nodiscard]] const std::filesystem::path& userAutostartFolder() const { return userAutostartFolder_; }
    /// The user's entry, where registering writes.
    [[nodiscard]] std::filesystem::path userEntry() const;

private:
    /// The status of the first entry found in `folders`.
    [[nodiscard]] LoginItemState::Status statusIn(const std::vector<std::filesystem::path>& folders) const;
    [[nodiscard]] Result<void> writeUserEntry(std::string_view text) const;

    std::filesystem::path executable_;
    std::filesystem::path userAutostartFolder_;
    std::vector<std::filesystem::path> systemAutostartFolders_;
};

}  // namespace corvale
