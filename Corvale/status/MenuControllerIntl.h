#pragma once

#include <QString>

namespace corvale {

/// The texts of the status menu and the quick menu (table "MenuControllerIntl"), as plain text: a
/// menu that shows one escapes its ampersands itself. Main thread, as every use of Qt's strings.
namespace MenuControllerIntl {

/// The row that tells of a newer version; the tray icon's tool tip ends with the same text.
[[nodiscard]] QString newVersionAvailable();
/// The submenu of the history's entries.
[[nodiscard]] QString clipboardHistory();
/// Shown in place of the entries while the history loads.
[[nodiscard]] QString loadingHistory();
/// Shown in place of the status menu's entries while the history is empty.
[[nodiscard]] QString emptyHistory();
/// Shown in place of the quick menu's entries while the history is empty.
[[nodiscard]] QString emptyClipboardHistory();
/// The row that opens the history window.
[[nodiscard]] QString manageHistory();
/// The row that opens the preferences.
[[nodiscard]] QString preferences();
/// The row that shows the about window.
[[nodiscard]] QString about();
/// The row that quits the application.
[[nodiscard]] QString quit();
/// The tool tip's line with the date an entry was stored, `date` already written out.
[[nodiscard]] QString stored(const QString& date);

}  // namespace MenuControllerIntl

}  // namespace corvale
