#pragma once

#include "CorvaleCore/app/AppHealthMonitor.h"
#include "CorvaleCore/history/HistoryRestoreSource.h"
#include "CorvaleCore/history/PublishedHistory.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvale {

// The parts of the application that the coordinator creates, starts and stops but that live outside
// the shell: the tray icon with its menus, the restore controller and the update checker. The
// coordinator knows them by these interfaces and makes each through a factory the program hands it;
// while a factory is absent the application runs without that part (no tray icon, no restoring, no
// update check), and nothing stands in for it.

/// The operations the status menu asks of the application; the coordinator implements them.
class MenuActionHandling {
public:
    virtual ~MenuActionHandling() = default;
    virtual void openHistory() = 0;
    /// Opens the preferences, on the shortcuts page when a shortcut does not work.
    virtual void openPreferences() = 0;
    virtual void showAbout() = 0;
    /// Puts `entry` back on the clipboard and, with `paste`, pastes it into `target`, the application
    /// that was in front when the menu opened.
    virtual void restore(const HistoryEntry& entry, std::shared_ptr<RunningApplication> target, bool paste) = 0;
};

/// The tray icon with the status menu and the quick menu.
class StatusItemControlling {
public:
    virtual ~StatusItemControlling() = default;
    /// Shows the icon; the menu calls `actions` while it lives. A second call while started does
    /// nothing.
    virtual void start(std::weak_ptr<MenuActionHandling> actions) = 0;
    /// Removes the icon and ends its observations.
    virtual void stop() = 0;
    /// Pops the quick menu up at the pointer, for the menu shortcut.
    virtual void showQuickMenu() = 0;
};

/// Puts history entries back on the clipboard and pastes them.
class RestoreControlling {
public:
    virtual ~RestoreControlling() = default;
    virtual void start() = 0;
    /// Cancels the pending restore and paste, and stops following clicks and activations.
    virtual void stop() = 0;
    /// Cancels the pending restore request and the paste service's pending paste, and nothing else.
    virtual void cancelPending() = 0;
    virtual void restore(const HistoryEntry& entry, std::shared_ptr<RunningApplication> target, bool paste,
                         std::optional<Uuid> swapWithLatest) = 0;
    /// For the paste shortcut: pastes (or swaps in) the second-newest entry.
    virtual void pastePreviousItem() = 0;

    /// How a restore that a caller waits for ended: nothing when the entry is on the clipboard (and
    /// was pasted, when that was asked), else why not, as a message for the caller.
    using Reply = std::function<void(Result<void> outcome)>;
    /// Restores `entry` for a caller outside the menus (the command line), pasting it into the
    /// application in front now when `paste` is set and immediate paste is on: the same gate and
    /// rules as the quick menu, except that whatever ends the request goes to `reply` instead of an
    /// alert. `reply` is called exactly once, on the main thread; a newer restore ends this one.
    virtual void restoreOnRequest(const HistoryEntry& entry, bool paste, Reply reply) = 0;
};

/// The daily check for a newer release.
class UpdateChecking {
public:
    virtual ~UpdateChecking() = default;
    virtual void start() = 0;
    /// Drops its observations and switches the check off; its timer stops.
    virtual void stop() = 0;
    /// Whether a newer version is published, for the menu row and the tray icon's badge.
    [[nodiscard]] virtual const Observable<bool>& isUpdateAvailable() const = 0;
    /// Whether this build checks at all; a distribution's build leaves updates to the distribution.
    [[nodiscard]] virtual bool checksForUpdates() const = 0;
};

/// What the restore controller is made from.
struct RestoreControllerParts {
    std::shared_ptr<HistoryRestoreSource> store;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<PastePermissionStore> permissions;
    /// Whether the application accepts restores now: started, and no restart under way.
    std::function<bool()> canRestore;
};

/// What the tray icon is made from.
struct StatusItemParts {
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<PastePermissionStore> permissions;
    std::shared_ptr<PublishedHistory> store;
    std::shared_ptr<AppHealthMonitor> health;
    /// Absent while the application has no update check.
    std::shared_ptr<UpdateChecking> updates;
    /// Asks the application to quit through its termination flow, for the menu's quit row.
    std::function<void()> quit;
};

/// The factories of the parts outside the shell; each may be absent.
struct AppComponentFactories {
    std::function<std::shared_ptr<UpdateChecking>(std::shared_ptr<SettingsStore> settings)> updates;
    std::function<std::shared_ptr<RestoreControlling>(RestoreControllerParts parts)> restoreController;
    std::function<std::shared_ptr<StatusItemControlling>(StatusItemParts parts)> statusItem;
};

}  // namespace corvale
