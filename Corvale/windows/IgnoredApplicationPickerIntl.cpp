/*
 * Hands the chooser's texts and its one error message to Qt. Constants in one translation table
 * pair a key with English text, and the public functions look them up through `localized` on each
 * call, so nothing is cached here. The lookup gives a UTF-8 `std::string`, which is turned into a
 * `QString` on the way out.
 */
#include "Corvale/windows/IgnoredApplicationPickerIntl.h"

#include "CorvaleCore/runtime/Localization.h"

#include <string>

namespace corvale {

namespace {

constexpr std::string_view tableName = "IgnoredApplicationPickerIntl";
constexpr LocalizedText titleText{tableName, "title", "Choose Applications to Ignore",
                                  "IgnoredApplicationPickerIntl: title."};
constexpr LocalizedText messageText{
    tableName, "message",
    "Clipboard history pauses while a chosen application is in front or running. Pick installed "
    "applications, or choose their .desktop files.",
    "IgnoredApplicationPickerIntl: message."};
constexpr LocalizedText addText{tableName, "add", "Add", "IgnoredApplicationPickerIntl: add."};
constexpr LocalizedText searchText{tableName, "search", "Search applications", "IgnoredApplicationPickerIntl: search."};
constexpr LocalizedText installedApplicationsText{tableName, "installedApplications", "Installed applications",
                                                  "IgnoredApplicationPickerIntl: installedApplications."};
constexpr LocalizedText chooseFileText{tableName, "chooseFile", "Choose File…",
                                       "IgnoredApplicationPickerIntl: chooseFile."};
// Qt reads the patterns of a name filter from between the parentheses, so a translation must keep
// `(*.desktop)` as it stands and change only the words before it.
constexpr LocalizedText fileFilterText{tableName, "fileFilter", "Application entries (*.desktop)",
                                       "IgnoredApplicationPickerIntl: fileFilter."};
constexpr LocalizedText cancelText{tableName, "cancel", "Cancel", "IgnoredApplicationPickerIntl: cancel."};
// `%1$s` is a positional placeholder that `invalidApplication` fills with the file name, so a
// translation may move it within the sentence but must keep it.
constexpr LocalizedText invalidApplicationText{tableName, "invalidApplication",
                                               "“%1$s” is not an application that can be ignored.",
                                               "IgnoredApplicationPickerIntl: invalidApplication."};
// Holds the addresses of the constants above; they have static storage, so the pointers stay good
// for the whole run.
const LocalizedTextTable texts{&titleText,
                               &messageText,
                               &addText,
                               &searchText,
                               &installedApplicationsText,
                               &chooseFileText,
                               &fileFilterText,
                               &cancelText,
                               &invalidApplicationText};

// `fromStdString` decodes UTF-8, which the ellipsis and the curly quotes in the texts above depend
// on.
QString text(const LocalizedText& localizedText) { return QString::fromStdString(localized(localizedText)); }

}  // namespace

QString IgnoredApplicationPickerIntl::title() { return text(titleText); }
QString IgnoredApplicationPickerIntl::message() { return text(messageText); }
QString IgnoredApplicationPickerIntl::add() { return text(addText); }
QString IgnoredApplicationPickerIntl::search() { return text(searchText); }
QString IgnoredApplicationPickerIntl::installedApplications() { return text(installedApplicationsText); }
QString IgnoredApplicationPickerIntl::chooseFile() { return text(chooseFileText); }
QString IgnoredApplicationPickerIntl::fileFilter() { return text(fileFilterText); }
QString IgnoredApplicationPickerIntl::cancel() { return text(cancelText); }

QString IgnoredApplicationPickerIntl::invalidApplication(std::string_view name) {
    // The view is copied into a string for the argument list, so `name` need not be
    // null-terminated. "notes" gives “notes” is not an application that can be ignored.
    return QString::fromStdString(localized(invalidApplicationText, {std::string(name)}));
}

}  // namespace corvale
