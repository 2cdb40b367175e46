#pragma once

#include "CorvaleCore/capture/IgnoredApplication.h"
#include "CorvaleCore/platform/xdg/DesktopEntry.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace corvale {

class DesktopEntryCatalog;

/// Turns the applications a user picks (desktop entries: `.desktop` files, or installed entries
/// chosen from a list) into ignored-application rules, and runs the chooser that lets them pick.
/// The rule's identity is the desktop-entry id. Main thread for `chooseApplications`; the rest is
/// plain logic over files, usable from any thread.
namespace IgnoredApplicationPicker {

/// Why a chosen file gives no rule: it is no application desktop entry, cannot be read, or has no
/// usable id. Carries the file name without its extension, for the message.
struct SelectionError {
    enum class Kind { invalidApplication };
    Kind kind = Kind::invalidApplication;
    std::string name;

    /// The message shown to the user, naming the file.
    [[nodiscard]] std::string localizedDescription() const;

    bool operator==(const SelectionError&) const = default;
};

template <typename T>
using Selection = tl::expected<T, SelectionError>;

/// The rule for the desktop file at `file`, with the condition `foreground`. The file must end in
/// ".desktop" (exactly), be a readable regular file of at most 1 MiB, and hold an application entry
/// that is not hidden. Its id is the desktop-file id when the file lies below the `applications/`
/// folder of one of `dataFolders` ("kde4/konsole.desktop" -> "kde4-konsole"), else its file name
/// without ".desktop". The name is the entry's `Name` trimmed, or the file name without its extension
/// when that is blank. Id and name must be UTF-8, since the rule list is stored as JSON.
[[nodiscard]] Selection<IgnoredApplication> application(const std::filesystem::path& file,
                                                        const std::vector<std::filesystem::path>& dataFolders);

/// The rules of `files`, in order; the first file that gives none fails the whole selection.
[[nodiscard]] Selection<std::vector<IgnoredApplication>> applications(
    const std::vector<std::filesystem::path>& files, const std::vector<std::filesystem::path>& dataFolders);

/// The rule for an installed entry of the catalogue, named by its trimmed `Name` or else by its id;
/// nothing when its id is blank or either text is not UTF-8.
[[nodiscard]] std::optional<IgnoredApplication> application(const DesktopEntry& entry);

/// The folder the file dialog starts in: the first existing `applications/` folder of the system
/// data folders (all but the first of `dataFolders`, which is the user's own), else the user's.
[[nodiscard]] std::optional<std::filesystem::path> startFolder(const std::vector<std::filesystem::path>& dataFolders);

/// Shows the chooser (`IgnoredApplicationChooser`) over the installed applications of `catalog`:
/// window-modal on the window of `requester` when that shows, else on the application's active
/// window when there is one, else on its own. Calls
/// `completion` once, when it closes: with an empty list when the user cancelled or chose nothing,
/// with the chosen rules, or with the error of the first chosen file that gives no rule (and then
/// with no rule at all). Returns the chooser, which deletes itself when closed.
QWidget* chooseApplications(const std::shared_ptr<DesktopEntryCatalog>& catalog, QWidget* requester,
                            std::function<void(Selection<std::vector<IgnoredApplication>>)> completion);

}  // namespace IgnoredApplicationPicker

}  // namespace corvale
