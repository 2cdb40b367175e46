/*
 * Defines the texts of the preferences window as compile-time constants, each holding a table
 * name, a key, the English text and a comment, in that order. Nothing is looked up or formatted
 * here. Each key repeats the identifier of its constant, so the two are renamed together. The
 * constants are inline, so the source files that include the header share one object for each.
 * Several texts state behaviour, limits or page layout that other code carries out, and have to
 * change with it.
 */
#pragma once

#include "CorvaleCore/runtime/Localization.h"

#include <string_view>

// The texts of the preferences window, one namespace per table. Comments follow the table's type
// and key ("GeneralPreferencesPage: title.") unless the text needs a word more.

namespace corvale::PreferencesNavigationTexts {
// Declared ahead of the entries, because their initialisers read it. Several namespaces here reuse
// short names such as tableName and title, so an unqualified use is ambiguous where two of them
// are opened with using-directives.
inline constexpr std::string_view tableName = "PreferencesNavigationIntl";
inline constexpr LocalizedText general{tableName, "general", "General", "PreferencesNavigation: general."};
inline constexpr LocalizedText exclusions{tableName, "exclusions", "Exclusions",
                                          "Second Preferences tab for ignored application rules."};
inline constexpr LocalizedText history{tableName, "history", "History", "PreferencesNavigation: history."};
inline constexpr LocalizedText storage{tableName, "storage", "Storage", "PreferencesNavigation: storage."};
inline constexpr LocalizedText shortcuts{tableName, "shortcuts", "Shortcuts", "PreferencesNavigation: shortcuts."};
inline constexpr LocalizedText permissions{tableName, "permissions", "Permissions",
                                           "PreferencesNavigation: permissions."};
}  // namespace corvale::PreferencesNavigationTexts

namespace corvale::PreferencesTabBarTexts {
inline constexpr LocalizedText sections{"PreferencesTabBarIntl", "sections", "Preference Sections",
                                        "PreferencesTabBar: sections."};
}  // namespace corvale::PreferencesTabBarTexts

namespace corvale::PreferencesHelpButtonTexts {
inline constexpr std::string_view tableName = "PreferencesHelpButtonIntl";
// This text and the next name a state, while whenDisabled names the moment of switching. The
// difference matters where turning a setting off does something once: sensitiveOff tells what
// happens to new content, sensitiveDisabled what happens to entries already kept.
inline constexpr LocalizedText off{tableName, "off", "When off", "PreferencesHelpButtonIntl: off."};
inline constexpr LocalizedText on{tableName, "on", "When on", "PreferencesHelpButtonIntl: on."};
inline constexpr LocalizedText whenDisabled{tableName, "whenDisabled", "When you turn it off",
                                            "PreferencesHelpButtonIntl: whenDisabled."};
}  // namespace corvale::PreferencesHelpButtonTexts

namespace corvale::GeneralPreferencesPageTexts {
inline constexpr std::string_view tableName = "GeneralPreferencesPageIntl";
inline constexpr LocalizedText title{tableName, "title", "General", "GeneralPreferencesPage: title."};
inline constexpr LocalizedText menubarIcon{tableName, "menubarIcon", "Tray icon",
                                           "GeneralPreferencesPage: menubarIcon."};
inline constexpr LocalizedText standardMenus{tableName, "standardMenus", "Use standard menus for the history",
                                             "GeneralPreferencesPage: standardMenus."};
inline constexpr LocalizedText contentTypes{tableName, "contentTypes", "Show the type of each entry",
                                            "GeneralPreferencesPage: contentTypes."};
// The ellipsis is a single character outside ASCII in a narrow literal. Source and execution
// character sets both have to be UTF-8 for its bytes to come out as UTF-8, as for the curly
// quotation marks in later texts.
inline constexpr LocalizedText pastePermissions{tableName, "pastePermissions", "Paste Permissions…",
                                                "GeneralPreferencesPage: pastePermissions."};
// Fits a Corvale that checks for updates itself. SettingsView gives the General page one of two
// modes: checkedByCorvale when desktop.checksForUpdates is true, otherwise byTheDistribution, the
// case that the next text explains.
inline constexpr LocalizedText automaticallyCheckForUpdates{
    tableName, "automaticallyCheckForUpdates", "Check for updates automatically", "automaticallyCheckForUpdates"};
inline constexpr LocalizedText updatesFromDistribution{
    tableName, "updatesFromDistribution",
    "Corvale is updated with the rest of your system, through your distribution's software updates.",
    "GeneralPreferencesPage: updatesFromDistribution."};
inline constexpr LocalizedText launchAtLogin{tableName, "launchAtLogin", "Start Corvale when you log in",
                                             "GeneralPreferencesPage: launchAtLogin."};
// For a change that is being made; checkingLogin below is for the time before the setting is
// known, when showing either on or off would be a guess.
inline constexpr LocalizedText updatingLogin{tableName, "updatingLogin", "Updating the login setting…",
                                             "GeneralPreferencesPage: updatingLogin."};
inline constexpr LocalizedText checkingLogin{tableName, "checkingLogin", "Checking the login setting…",
                                             "Checking the actual login setting of the desktop before it is known."};
inline constexpr LocalizedText loginNotFound{tableName, "loginNotFound",
                                             "Corvale could not find its own program to start at login.",
                                             "GeneralPreferencesPage: loginNotFound."};
inline constexpr LocalizedText loginApprovalRequired{
    tableName, "loginApprovalRequired", "Starting at login waits for your approval in the system settings.",
    "GeneralPreferencesPage: loginApprovalRequired."};
// The pending pair names the setting that was asked for, not the one in effect. Asked for on while
// the desktop still has it off, this text applies; asked for off while the desktop still has it
// on, pendingLoginDisabled does. Swapping them would tell the user the reverse of the request.
inline constexpr LocalizedText pendingLoginEnabled{tableName, "pendingLoginEnabled",
                                                   "Starting at login is turned on but not yet in effect.",
                                                   "Requested login setting is on but the desktop has not applied it."};
inline constexpr LocalizedText pendingLoginDisabled{
    tableName, "pendingLoginDisabled", "Starting at login is turned off but not yet in effect.",
    "Requested login setting is off but the desktop has not applied it."};
// The English equals that of retryStorage in the history table, yet the entries stay separate, so
// that a translation may word retrying a login setting differently from retrying a save.
inline constexpr LocalizedText retryLogin{tableName, "retryLogin", "Try Again", "GeneralPreferencesPage: retryLogin."};
inline constexpr LocalizedText openLoginSettings{tableName, "openLoginSettings", "Show Autostart Folder",
                                                 "GeneralPreferencesPage: openLoginSettings."};
}  // namespace corvale::GeneralPreferencesPageTexts

namespace corvale::HistoryPreferencesPageTexts {
inline constexpr std::string_view tableName = "HistoryPreferencesPageIntl";
inline constexpr LocalizedText title{tableName, "title", "History", "HistoryPreferencesPage: title."};
inline constexpr LocalizedText captureWarning{tableName, "captureWarning", "A copy could not be kept",
                                              "HistoryPreferencesPage: captureWarning."};
inline constexpr LocalizedText readWarning{tableName, "readWarning", "The history could not be read",
                                           "HistoryPreferencesPage: readWarning."};
inline constexpr LocalizedText storageWarning{tableName, "storageWarning", "The history could not be saved",
                                              "HistoryPreferencesPage: storageWarning."};
inline constexpr LocalizedText dismissWarning{tableName, "dismissWarning", "Dismiss",
                                              "HistoryPreferencesPage: dismissWarning."};
inline constexpr LocalizedText retryStorage{tableName, "retryStorage", "Try Again",
                                            "HistoryPreferencesPage: retryStorage."};
inline constexpr LocalizedText archiveStorage{tableName, "archiveStorage", "Set Unreadable History Aside",
                                              "HistoryPreferencesPage: archiveStorage."};
// Makes promises about the user's data: the files are moved into a dated folder, not deleted, and
// the code that sets the history aside has to keep to that. The compiler joins the two literals
// without adding anything, so the first one ends in a space; without it the text would read
// “Nothing isdeleted”.
inline constexpr LocalizedText archiveHelp{
    tableName, "archiveHelp",
    "Moves the history that cannot be read into a dated folder beside it and starts an empty history. Nothing is "
    "deleted: the old files stay in the Corvale folder.",
    "HistoryPreferencesPage: archiveHelp."};
inline constexpr LocalizedText showFolder{tableName, "showFolder", "Show Folder",
                                          "HistoryPreferencesPage: showFolder."};
inline constexpr LocalizedText maximumItems{tableName, "maximumItems", "Maximum entries",
                                            "HistoryPreferencesPage: maximumItems."};
inline constexpr LocalizedText maximumStorage{tableName, "maximumStorage", "Maximum storage",
                                              "HistoryPreferencesPage: maximumStorage."};
inline constexpr LocalizedText megabytes{tableName, "megabytes", "MB", "HistoryPreferencesPage: megabytes."};
// Carries the unit in words, because the visible label and the unit “MB” are separate texts, and a
// screen reader given only one of them would leave the number unclear.
inline constexpr LocalizedText maximumStorageAccessibility{tableName, "maximumStorageAccessibility",
                                                           "Maximum storage in megabytes",
                                                           "HistoryPreferencesPage: maximumStorageAccessibility."};
inline constexpr LocalizedText storageHelp{
    tableName, "storageHelp",
    "The disk space the history may take. When it is full, the oldest entries are removed first.",
    "HistoryPreferencesPage: storageHelp."};
inline constexpr LocalizedText automaticRemoval{tableName, "automaticRemoval", "Remove old entries automatically",
                                                "HistoryPreferencesPage: automaticRemoval."};
// Two parts of this text depend on other code: “below” on the days field standing under it, and
// “once a minute” on how often old entries are removed. As removal comes in rounds, an entry can
// outlast its age limit by about a minute.
inline constexpr LocalizedText ageHelp{
    tableName, "ageHelp", "Entries older than the number of days below are removed from the history, once a minute.",
    "HistoryPreferencesPage: ageHelp."};
// Left open at the end: with a number and daysUnit it makes one sentence, so 30 gives “Remove
// entries older than 30 days”. The parts are separate entries, so a translation has to word each
// to read well in the order label, number, unit.
inline constexpr LocalizedText removeOlderThan{tableName, "removeOlderThan", "Remove entries older than",
                                               "HistoryPreferencesPage: removeOlderThan."};
inline constexpr LocalizedText daysPlaceholder{tableName, "daysPlaceholder", "Days",
                                               "HistoryPreferencesPage: daysPlaceholder."};
inline constexpr LocalizedText maximumAgeAccessibility{tableName, "maximumAgeAccessibility", "Maximum age in days",
                                                       "HistoryPreferencesPage: maximumAgeAccessibility."};
inline constexpr LocalizedText daysUnit{tableName, "daysUnit", "days", "HistoryPreferencesPage: daysUnit."};
inline constexpr LocalizedText manageHistory{tableName, "manageHistory", "Manage History…",
                                             "HistoryPreferencesPage: manageHistory."};
}  // namespace corvale::HistoryPreferencesPageTexts

namespace corvale::StoragePreferencesPageTexts {
inline constexpr std::string_view tableName = "StoragePreferencesPageIntl";
inline constexpr LocalizedText title{tableName, "title", "Storage", "StoragePreferencesPage: title."};
inline constexpr LocalizedText cacheFiles{tableName, "cacheFiles", "Keep copies of copied files",
                                          "StoragePreferencesPage: cacheFiles."};
// Without a copy, restoring depends on the file at its old place. A report copied on Monday and
// edited on Tuesday comes back with Tuesday's changes, and after a move it does not come back at
// all; under cacheOn it comes back as it was on Monday.
inline constexpr LocalizedText cacheOff{
    tableName, "cacheOff",
    "The history remembers where a copied file was. Restoring it gives back the file as it is now, and nothing "
    "when it was moved or deleted.",
    "StoragePreferencesPageIntl: cacheOff."};
inline constexpr LocalizedText cacheOn{
    tableName, "cacheOn",
    "The history keeps its own copy of each copied file, within the storage limit, so that restoring it gives back "
    "the file as it was copied.",
    "StoragePreferencesPageIntl: cacheOn."};
// Qualifies cacheOn: a file over the limit is remembered by its location only, so restoring it
// goes as cacheOff describes even while the option is on.
inline constexpr LocalizedText links{tableName, "links",
                                     "Symbolic links are followed; folders and files over the limit are remembered "
                                     "by their location only.",
                                     "StoragePreferencesPageIntl: links."};
inline constexpr LocalizedText persistSensitiveContent{tableName, "persistSensitiveContent",
                                                       "Keep concealed content such as passwords",
                                                       "StoragePreferencesPage: persistSensitiveContent."};
inline constexpr LocalizedText sensitiveOff{
    tableName, "sensitiveOff", "Content that a password manager marks as concealed is not kept in the history.",
    "StoragePreferencesPageIntl: sensitiveOff."};
inline constexpr LocalizedText sensitiveOn{tableName, "sensitiveOn",
                                           "Concealed content is kept like any other copy, on disk, in the history.",
                                           "StoragePreferencesPageIntl: sensitiveOn."};
// Turning the option off reaches back: concealed entries already in the history go too, which
// sensitiveOff alone would not tell. The removal comes with the switch, so the warning is of use
// only before it.
inline constexpr LocalizedText sensitiveDisabled{tableName, "sensitiveDisabled",
                                                 "The concealed entries already kept are removed from the history.",
                                                 "StoragePreferencesPageIntl: sensitiveDisabled."};
}  // namespace corvale::StoragePreferencesPageTexts

namespace corvale::ShortcutPreferencesPageTexts {
inline constexpr std::string_view tableName = "ShortcutPreferencesPageIntl";
inline constexpr LocalizedText title{tableName, "title", "Shortcuts", "ShortcutPreferencesPage: title."};
inline constexpr LocalizedText accessibilityRequired{
    tableName, "accessibilityRequired",
    "Pasting needs permission to send key events; until then the paste shortcut does nothing.",
    "ShortcutPreferencesPage: accessibilityRequired."};
// The list replaces %1$s, and boundTrigger gives the form of one item. With the action “Quick
// menu” and the key “Ctrl+Alt+V”, the text ends “It uses: Quick menu: Ctrl+Alt+V.” The recorded
// keys are only a suggestion here, so the key named can differ from the one recorded.
inline constexpr LocalizedText boundByPortal{
    tableName, "boundByPortal",
    "The desktop sets up these shortcuts itself, taking the keys recorded here as a suggestion. It uses: %1$s.",
    "ShortcutPreferencesPage: boundByPortal. Arguments: the bound shortcuts, as a list."};
// The numbers tie the placeholders to the arguments, not to their order in the text, so a
// translation may put %2$s first. Both have to stay, or the action or the key is lost.
inline constexpr LocalizedText boundTrigger{tableName, "boundTrigger", "%1$s: %2$s",
                                            "ShortcutPreferencesPage: boundTrigger. Arguments: action, key."};
// Fits the place of the key in boundTrigger, for a shortcut without one: “Quick menu: no key”. It
// is in lower case because it stands inside a line.
inline constexpr LocalizedText noTrigger{tableName, "noTrigger", "no key", "ShortcutPreferencesPage: noTrigger."};
inline constexpr LocalizedText changeInDesktopSettings{
    tableName, "changeInDesktopSettings", "To use other keys, change them in the desktop’s keyboard shortcut settings.",
    "ShortcutPreferencesPage: changeInDesktopSettings."};
inline constexpr LocalizedText configureInDesktop{tableName, "configureInDesktop", "Change in Desktop Settings…",
                                                  "ShortcutPreferencesPage: configureInDesktop."};
// For a desktop that cannot bind shortcuts for applications, unlike the one in boundByPortal. The
// user enters the quoted command as it stands, so it is not translated, and it changes only
// together with the command it names.
inline constexpr LocalizedText bindInDesktopSettings{
    tableName, "bindInDesktopSettings",
    "This desktop does not let applications set up global shortcuts. To open the quick menu with a key, bind the "
    "command “corvale menu” to it in the desktop’s keyboard settings.",
    "ShortcutPreferencesPage: bindInDesktopSettings."};
// The colon at the end announces a configuration line that is not part of the text, so a
// translation cannot damage that line. “Recorded above” needs the recorder to stand higher on the
// page. The path is the user's own sway configuration and is not translated either.
inline constexpr LocalizedText bindInSwayConfiguration{
    tableName, "bindInSwayConfiguration",
    "This desktop does not let applications set up global shortcuts. To open the quick menu with the shortcut "
    "recorded above, add this line to sway’s configuration (~/.config/sway/config) and reload sway:",
    "ShortcutPreferencesPage: bindInSwayConfiguration."};
inline constexpr LocalizedText copyLine{tableName, "copyLine", "Copy", "ShortcutPreferencesPage: copyLine."};
}  // namespace corvale::ShortcutPreferencesPageTexts

namespace corvale::HotKeyRecorderSectionTexts {
inline constexpr std::string_view tableName = "HotKeyRecorderSectionIntl";
inline constexpr LocalizedText recordPrompt{tableName, "recordPrompt", "Type Shortcut…",
                                            "HotKeyRecorderSection: recordPrompt."};
inline constexpr LocalizedText recordHelp{tableName, "recordHelp", "Click, then press the new key combination.",
                                          "HotKeyRecorderSection: recordHelp."};
// Names the key that ends a recording, so it has to agree with the key the recorder treats that
// way. A tab change or hiding the settings cancels a recording too, through SettingsView.
inline constexpr LocalizedText cancelHint{tableName, "cancelHint", "Press Esc to cancel.",
                                          "HotKeyRecorderSection: cancelHint."};
inline constexpr LocalizedText shortcutError{tableName, "shortcutError", "%1$s: %2$s",
                                             "HotKeyRecorderSection: shortcutError. Arguments: action, error."};
}  // namespace corvale::HotKeyRecorderSectionTexts

namespace corvale::ImmediatePasteControlTexts {
inline constexpr std::string_view tableName = "ImmediatePasteControlIntl";
inline constexpr LocalizedText controlLabel{tableName, "controlLabel", "Paste the chosen entry at once",
                                            "ImmediatePasteControl: controlLabel."};
inline constexpr LocalizedText title{tableName, "title", "Immediate paste", "ImmediatePasteControl: title."};
inline constexpr LocalizedText offBody{tableName, "offBody",
                                       "Choosing an entry puts it on the clipboard; you paste it yourself.",
                                       "ImmediatePasteControl: offBody."};
inline constexpr LocalizedText onBody{
    tableName, "onBody", "Choosing an entry puts it on the clipboard and pastes it into the application in front.",
    "ImmediatePasteControl: onBody."};
inline constexpr LocalizedText swapTitle{tableName, "swapTitle", "Swap latest", "ImmediatePasteControl: swapTitle."};
// The second shortcut has two meanings, chosen by immediate paste. With B newest and A before it,
// the swap makes A the newest entry and leaves the pasting to the user; with immediate paste on,
// previousBody applies and A is pasted. Each title belongs with the body after it.
inline constexpr LocalizedText swapBody{tableName, "swapBody",
                                        "Without immediate paste, the second shortcut swaps the two newest entries.",
                                        "ImmediatePasteControl: swapBody."};
inline constexpr LocalizedText previousTitle{tableName, "previousTitle", "Paste previous",
                                             "ImmediatePasteControl: previousTitle."};
inline constexpr LocalizedText previousBody{
    tableName, "previousBody", "With immediate paste, the second shortcut pastes the entry before the newest one.",
    "ImmediatePasteControl: previousBody."};
inline constexpr LocalizedText permissionHelp{
    tableName, "permissionHelp",
    "Pasting sends Control+V to the application, which needs permission to send key "
    "events.",
    "ImmediatePasteControl: permissionHelp."};
// Fits the case Typing::impossibleOnThisDesktop, which SettingsView works out before it builds a
// page. Unlike permissionHelp it names no permission, since none would help, but a way to paste by
// hand.
inline constexpr LocalizedText typingUnavailable{
    tableName, "typingUnavailable",
    "This desktop does not let applications type, so entries cannot be pasted at once here; paste them with Ctrl+V.",
    "ImmediatePasteControl: typingUnavailable."};
}  // namespace corvale::ImmediatePasteControlTexts

namespace corvale::PermissionPreferencesPageTexts {
inline constexpr std::string_view tableName = "PermissionPreferencesPageIntl";
inline constexpr LocalizedText title{tableName, "title", "Permissions", "PermissionPreferencesPage: title."};
inline constexpr LocalizedText accessGranted{tableName, "accessGranted", "Corvale may send key events to paste.",
                                             "Effective Accessibility permission is already available."};
// Immediate paste decides between this text and accessNotNeeded: a missing permission asks for
// action only while something would use it. accessGranted is for a permission that is already
// there.
inline constexpr LocalizedText accessNeeded{tableName, "accessNeeded",
                                            "Immediate paste is on and needs permission to send key events.",
                                            "Automatic pasting is enabled and requires Accessibility access."};
inline constexpr LocalizedText accessNotNeeded{tableName, "accessNotNeeded",
                                               "No permission is needed while immediate paste is off.",
                                               "PermissionPreferencesPage: accessNotNeeded."};
// “General” is the name of a tab here, so a translation uses the same word as in
// PreferencesNavigationTexts::general, or the user looks for a tab that is not there.
inline constexpr LocalizedText immediatePasteOff{
    tableName, "immediatePasteOff",
    "Corvale only puts entries on the clipboard, which needs no permission. Turn on immediate paste in General to "
    "have them pasted too.",
    "PermissionPreferencesPage: immediatePasteOff."};
// For X11, where XTest lets a client send key events as if they were typed. systemSettingsHelp
// below gives the remedy when it is switched off; waylandPermissionHelp covers Wayland, where the
// means are different.
inline constexpr LocalizedText permissionHelp{
    tableName, "permissionHelp",
    "To paste, Corvale sends Control+V through the display's test extension (XTest), which the display must offer.",
    "PermissionPreferencesPage: permissionHelp."};
inline constexpr LocalizedText systemSettingsHelp{
    tableName, "systemSettingsHelp",
    "If the display refuses key events, enable the XTest extension in its configuration, then check again.",
    "PermissionPreferencesPage: systemSettingsHelp."};
inline constexpr LocalizedText typingUnavailable{
    tableName, "typingUnavailable",
    "This desktop does not let applications type, so Corvale cannot paste into the application in front. Choosing "
    "an entry puts it on the clipboard; paste it with Ctrl+V.",
    "PermissionPreferencesPage: typingUnavailable."};
// Names two ways to type, either of which is enough: the virtual keyboard of wlroots compositors
// or KWin's fake input. KWin gives the second to the installed Corvale, so a copy run from
// elsewhere may go without it.
inline constexpr LocalizedText waylandPermissionHelp{
    tableName, "waylandPermissionHelp",
    "To paste, Corvale types Control+V through the Wayland compositor's virtual keyboard, which sway, Hyprland and "
    "other wlroots desktops offer, or through KWin's fake input, which KWin gives the installed Corvale. There is "
    "nothing to grant here: a desktop that offers neither lets no application type.",
    "PermissionPreferencesPage: waylandPermissionHelp."};
inline constexpr LocalizedText configurePaste{tableName, "configurePaste", "Set Up Pasting…",
                                              "PermissionPreferencesPage: configurePaste."};
inline constexpr LocalizedText requestPermissions{tableName, "requestPermissions", "Request Permission",
                                                  "PermissionPreferencesPage: requestPermissions."};
inline constexpr LocalizedText restart{tableName, "restart", "Restart Corvale", "PermissionPreferencesPage: restart."};
inline constexpr LocalizedText restarting{tableName, "restarting", "Restarting…",
                                          "PermissionPreferencesPage: restarting."};
inline constexpr LocalizedText restartHelp{
    tableName, "restartHelp", "A permission granted while Corvale runs may take effect only after a restart.",
    "PermissionPreferencesPage: restartHelp."};
// The step after restartHelp, not an alternative to it. The permission may belong to another copy
// of the program than the one that runs, for instance one left in a download folder.
inline constexpr LocalizedText troubleshootingHelp{
    tableName, "troubleshootingHelp",
    "If pasting still fails after the restart, show Corvale in the file manager and check that it is the copy you "
    "gave the permission to.",
    "PermissionPreferencesPage: troubleshootingHelp."};
inline constexpr LocalizedText checkAgain{tableName, "checkAgain", "Check Again",
                                          "PermissionPreferencesPage: checkAgain."};
// Worded for whichever file manager the desktop has, whatever the key says. troubleshootingHelp
// refers to this action in nearly the same words, so the two are translated alike.
inline constexpr LocalizedText showInFinder{tableName, "showInFinder", "Show in File Manager",
                                            "PermissionPreferencesPage: showInFinder."};
}  // namespace corvale::PermissionPreferencesPageTexts
