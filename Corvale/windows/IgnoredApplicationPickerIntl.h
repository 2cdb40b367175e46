#pragma once

#include <QString>

#include <string_view>

namespace corvale {

/// The texts of the application chooser and of its one error (table "IgnoredApplicationPickerIntl").
/// Main thread, as every use of Qt's strings in the windows.
namespace IgnoredApplicationPickerIntl {

/// The chooser's window title.
[[nodiscard]] QString title();
/// What the chooser is for, above the list.
[[nodiscard]] QString message();
/// The button that adds the chosen applications.
[[nodiscard]] QString add();
/// The placeholder and accessible name of the search field.
[[nodiscard]] QString search();
/// The accessible name of the list of installed applications.
[[nodiscard]] QString installedApplications();
/// The button that picks desktop files in a file dialog instead.
[[nodiscard]] QString chooseFile();
/// The file dialog's name filter for desktop files.
[[nodiscard]] QString fileFilter();
/// The button that closes the chooser without adding anything.
[[nodiscard]] QString cancel();
/// The chosen file `name` (without its extension) is no application that can be ignored.
[[nodiscard]] QString invalidApplication(std::string_view name);

}  // namespace IgnoredApplicationPickerIntl

}  // namespace corvale
