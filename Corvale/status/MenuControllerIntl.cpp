/*
 * Turns each text of the two menus into a Qt string. Every text is a constant made of the table's
 * name, a key, the English wording and a note, and a function of the header passes its constant
 * through the localization lookup. The lookup works in standard strings, so the conversion to
 * QString happens here, at the last step. Nothing is cached: each call looks its text up again.
 */
#include "Corvale/status/MenuControllerIntl.h"

#include "CorvaleCore/runtime/Localization.h"

#include <string_view>

namespace corvale {

namespace {

constexpr std::string_view tableName = "MenuControllerIntl";
constexpr LocalizedText newVersionAvailableText{tableName, "newVersionAvailable", "New Version Available…",
                                                "newVersionAvailable"};
constexpr LocalizedText clipboardHistoryText{tableName, "clipboardHistory", "Clipboard History",
                                             "MenuController: clipboardHistory."};
constexpr LocalizedText loadingHistoryText{tableName, "loadingHistory", "Loading History…",
                                           "MenuController: loadingHistory."};
constexpr LocalizedText emptyHistoryText{tableName, "emptyHistory", "No History Yet", "MenuController: emptyHistory."};
constexpr LocalizedText emptyClipboardHistoryText{tableName, "emptyClipboardHistory", "The Clipboard History Is Empty",
                                                  "MenuController: emptyClipboardHistory."};
constexpr LocalizedText manageHistoryText{tableName, "manageHistory", "Manage History…",
                                          "MenuController: manageHistory."};
constexpr LocalizedText preferencesText{tableName, "preferences", "Preferences…", "MenuController: preferences."};
constexpr LocalizedText aboutText{tableName, "about", "About Corvale", "MenuController: about."};
constexpr LocalizedText quitText{tableName, "quit", "Quit Corvale", "MenuController: quit."};
constexpr LocalizedText storedText{tableName, "stored", "Stored %1$s", "MenuController: stored. Arguments: date."};
// Holds pointers to the ten constants above, which may be taken because constants at namespace
// scope live as long as the program.
const LocalizedTextTable texts{
    &newVersionAvailableText, &clipboardHistoryText, &loadingHistoryText, &emptyHistoryText, &emptyClipboardHistoryText,
    &manageHistoryText,       &preferencesText,      &aboutText,          &quitText,         &storedText};

// QString::fromStdString reads UTF-8, so the ellipsis in "Preferences…" arrives as one character.
QString text(const LocalizedText& localizedText) { return QString::fromStdString(localized(localizedText)); }

}  // namespace

QString MenuControllerIntl::newVersionAvailable() { return text(newVersionAvailableText); }
QString MenuControllerIntl::clipboardHistory() { return text(clipboardHistoryText); }
QString MenuControllerIntl::loadingHistory() { return text(loadingHistoryText); }
QString MenuControllerIntl::emptyHistory() { return text(emptyHistoryText); }
QString MenuControllerIntl::emptyClipboardHistory() { return text(emptyClipboardHistoryText); }
QString MenuControllerIntl::manageHistory() { return text(manageHistoryText); }
QString MenuControllerIntl::preferences() { return text(preferencesText); }
QString MenuControllerIntl::about() { return text(aboutText); }
QString MenuControllerIntl::quit() { return text(quitText); }

QString MenuControllerIntl::stored(const QString& date) {
    return QString::fromStdString(localized(storedText, {date.toStdString()}));
}

}  // namespace corvale
