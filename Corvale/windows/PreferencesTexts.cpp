/*
 * Groups the localised texts of the preferences window into constant tables, one for each page or
 * shared control. The tables hold addresses of texts declared in the header's namespaces, so no
 * wording is kept here, and building a table's list does not need to read a text. They are objects
 * at namespace scope, constructed during static initialisation and kept until the program ends.
 * The lists are written by hand: a text added to a page's namespace belongs to no table until its
 * address is added here. The aliases keep apart names that several pages share, such as title.
 */
#include "Corvale/windows/PreferencesTexts.h"

namespace corvale {

namespace {

namespace Nav = PreferencesNavigationTexts;
namespace Help = PreferencesHelpButtonTexts;
namespace General = GeneralPreferencesPageTexts;
namespace History = HistoryPreferencesPageTexts;
namespace Storage = StoragePreferencesPageTexts;
namespace Shortcut = ShortcutPreferencesPageTexts;
namespace Recorder = HotKeyRecorderSectionTexts;
namespace Paste = ImmediatePasteControlTexts;
namespace Permission = PermissionPreferencesPageTexts;

// Draws on two namespaces: six tab titles, in the order of PreferencesNavigation::Tab, then one
// text of the tab bar itself. Another tab would need its title listed here too.
const LocalizedTextTable navigationTexts{&Nav::general,
                                         &Nav::exclusions,
                                         &Nav::history,
                                         &Nav::storage,
                                         &Nav::shortcuts,
                                         &Nav::permissions,
                                         &PreferencesTabBarTexts::sections};
// These belong to the help button's namespace, but PreferencesHelpButton reads none of them: it
// shows the title and content its maker passes in.
const LocalizedTextTable helpTexts{&Help::off, &Help::on, &Help::whenDisabled};
// The entries from launchAtLogin to the end all concern launching at login, nine of the sixteen.
// The pending state has one text for each direction, so a change to one usually calls for a look
// at the other.
const LocalizedTextTable generalTexts{&General::title,
                                      &General::menubarIcon,
                                      &General::standardMenus,
                                      &General::contentTypes,
                                      &General::pastePermissions,
                                      &General::automaticallyCheckForUpdates,
                                      &General::updatesFromDistribution,
                                      &General::launchAtLogin,
                                      &General::updatingLogin,
                                      &General::checkingLogin,
                                      &General::loginNotFound,
                                      &General::loginApprovalRequired,
                                      &General::pendingLoginEnabled,
                                      &General::pendingLoginDisabled,
                                      &General::retryLogin,
                                      &General::openLoginSettings};
// The two accessibility entries stand beside the visible labels because a PreferencesNumberField
// has no visible label of its own and takes a separate accessible name. Changing what a field
// means therefore touches both kinds of text.
const LocalizedTextTable historyTexts{&History::title,
                                      &History::captureWarning,
                                      &History::readWarning,
                                      &History::storageWarning,
                                      &History::dismissWarning,
                                      &History::retryStorage,
                                      &History::archiveStorage,
                                      &History::archiveHelp,
                                      &History::showFolder,
                                      &History::maximumItems,
                                      &History::maximumStorage,
                                      &History::megabytes,
                                      &History::maximumStorageAccessibility,
                                      &History::storageHelp,
                                      &History::automaticRemoval,
                                      &History::ageHelp,
                                      &History::removeOlderThan,
                                      &History::daysPlaceholder,
                                      &History::maximumAgeAccessibility,
                                      &History::daysUnit,
                                      &History::manageHistory};
// The off and on texts are separate entries for cached files and for sensitive content, and the
// latter has a third for its disabled state.
const LocalizedTextTable storageTexts{&Storage::title,        &Storage::cacheFiles,  &Storage::cacheOff,
                                      &Storage::cacheOn,      &Storage::links,       &Storage::persistSensitiveContent,
                                      &Storage::sensitiveOff, &Storage::sensitiveOn, &Storage::sensitiveDisabled};
// The list has no platform conditions: the portal, desktop settings and Sway entries are in the
// table whichever desktop the program runs on.
const LocalizedTextTable shortcutTexts{&Shortcut::title,
                                       &Shortcut::accessibilityRequired,
                                       &Shortcut::boundByPortal,
                                       &Shortcut::boundTrigger,
                                       &Shortcut::noTrigger,
                                       &Shortcut::changeInDesktopSettings,
                                       &Shortcut::configureInDesktop,
                                       &Shortcut::bindInDesktopSettings,
                                       &Shortcut::bindInSwayConfiguration,
                                       &Shortcut::copyLine};
// The recorder's texts are kept apart from those of the shortcuts page, following their own
// namespace.
const LocalizedTextTable recorderTexts{&Recorder::recordPrompt, &Recorder::recordHelp, &Recorder::cancelHint,
                                       &Recorder::shortcutError};
// permissionHelp and typingUnavailable also appear in the permissions table, but they are
// different objects from another namespace. Editing one leaves the other as it was, so the two
// wordings can drift apart.
const LocalizedTextTable pasteTexts{&Paste::controlLabel,     &Paste::title,        &Paste::offBody,
                                    &Paste::onBody,           &Paste::swapTitle,    &Paste::swapBody,
                                    &Paste::previousTitle,    &Paste::previousBody, &Paste::permissionHelp,
                                    &Paste::typingUnavailable};
// The page picks among these by state. On X11 with immediate paste on and the permission missing,
// it shows accessNeeded with permissionHelp and systemSettingsHelp as its help; on Wayland without
// a virtual keyboard it shows typingUnavailable with waylandPermissionHelp. The restart button
// changes from restart to restarting while a restart is pending, and back when it fails. The
// page's tests look texts up by keys spelled like these names.
const LocalizedTextTable permissionTexts{&Permission::title,
                                         &Permission::accessGranted,
                                         &Permission::accessNeeded,
                                         &Permission::accessNotNeeded,
                                         &Permission::immediatePasteOff,
                                         &Permission::permissionHelp,
                                         &Permission::systemSettingsHelp,
                                         &Permission::typingUnavailable,
                                         &Permission::waylandPermissionHelp,
                                         &Permission::configurePaste,
                                         &Permission::requestPermissions,
                                         &Permission::restart,
                                         &Permission::restarting,
                                         &Permission::restartHelp,
                                         &Permission::troubleshootingHelp,
                                         &Permission::checkAgain,
                                         &Permission::showInFinder};

}  // namespace

}  // namespace corvale
