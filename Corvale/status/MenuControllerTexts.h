/*
 * Compile-time constants for the menus' wording, each made of the shared table name, a key, the
 * English text and a descriptive remark. Being inline, each constant is one object shared by the
 * sources that include the header, and nothing has to run before it is used. The keys are unique
 * within the table, so each text can be looked up on its own.
 */
#pragma once

#include "CorvaleCore/runtime/Localization.h"

#include <string_view>

namespace corvale::MenuControllerTexts {

// The texts of the status menu and the quick menu, in the table "MenuControllerIntl".

inline constexpr std::string_view tableName = "MenuControllerIntl";
inline constexpr LocalizedText newVersionAvailableText{tableName, "newVersionAvailable", "New Version Available…",
                                                       "newVersionAvailable"};
inline constexpr LocalizedText clipboardHistoryText{tableName, "clipboardHistory", "Clipboard History",
                                                    "MenuController: clipboardHistory."};
inline constexpr LocalizedText loadingHistoryText{tableName, "loadingHistory", "Loading History…",
                                                  "MenuController: loadingHistory."};
inline constexpr LocalizedText emptyHistoryText{tableName, "emptyHistory", "No History Yet",
                                                "MenuController: emptyHistory."};
// Kept under its own key, apart from emptyHistory, so that the two wordings can differ in each
// language.
inline constexpr LocalizedText emptyClipboardHistoryText{
    tableName, "emptyClipboardHistory", "The Clipboard History Is Empty", "MenuController: emptyClipboardHistory."};
inline constexpr LocalizedText manageHistoryText{tableName, "manageHistory", "Manage History…",
                                                 "MenuController: manageHistory."};
inline constexpr LocalizedText preferencesText{tableName, "preferences", "Preferences…",
                                               "MenuController: preferences."};
inline constexpr LocalizedText aboutText{tableName, "about", "About Corvale", "MenuController: about."};
inline constexpr LocalizedText quitText{tableName, "quit", "Quit Corvale", "MenuController: quit."};
// The numbered placeholder takes the first argument as a string, so the date must already be text
// when it is filled in; the number lets a translation put it elsewhere in the sentence.
inline constexpr LocalizedText storedText{tableName, "stored", "Stored %1$s",
                                          "MenuController: stored. Arguments: date."};

}  // namespace corvale::MenuControllerTexts
