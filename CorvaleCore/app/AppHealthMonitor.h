#pragma once

#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/PublishedHistory.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/services/ApplicationHealth.h"
#include "CorvaleCore/services/LoginItemState.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"

#include <memory>
#include <vector>

namespace corvale {

/// Condenses the state of the whole application into one `ApplicationHealth` for the tray icon and
/// keeps it current: every change announced by the settings, the paste permission, the history, the
/// login item, the shortcuts and the clipboard monitor is followed, on a later turn of the main
/// queue (when the announced change has happened), by a recomputation. `status` is assigned only
/// when the badge, the description or the paused flag differ.
///
/// Main thread only. The observation runs from `start` until `stopObserving`; `status` keeps its
/// last value afterwards.
class AppHealthMonitor final : public std::enable_shared_from_this<AppHealthMonitor> {
public:
    /// `shortcuts` and `clipboardMonitor` may be absent: no shortcut problem and no pause then.
    /// `clipboardSeesOnlyX11Windows` says what the session's clipboard allows, which does not change
    /// while the application runs. The first status is computed at once.
    [[nodiscard]] static std::shared_ptr<AppHealthMonitor> make(
        std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
        std::shared_ptr<PastePermissionStore> permissions, std::shared_ptr<PublishedHistory> history,
        std::shared_ptr<LoginItemState> login, std::shared_ptr<ShortcutSettingsStore> shortcuts,
        std::shared_ptr<ClipboardMonitor> clipboardMonitor, bool clipboardSeesOnlyX11Windows = false);

    AppHealthMonitor(const AppHealthMonitor&) = delete;
    AppHealthMonitor& operator=(const AppHealthMonitor&) = delete;

    [[nodiscard]] const Observable<ApplicationHealth>& status() const { return status_; }

    /// When not observing: refreshes, then follows the changes. A second call does nothing.
    void start();
    /// Drops the observation.
    void stopObserving() { observation_.clear(); }
    [[nodiscard]] bool isObserving() const { return !observation_.empty(); }

    /// Recomputes the health and publishes it when it differs.
    void refresh();

private:
    AppHealthMonitor(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
                     std::shared_ptr<PastePermissionStore> permissions, std::shared_ptr<PublishedHistory> history,
                     std::shared_ptr<LoginItemState> login, std::shared_ptr<ShortcutSettingsStore> shortcuts,
                     std::shared_ptr<ClipboardMonitor> clipboardMonitor, bool clipboardSeesOnlyX11Windows);

    [[nodiscard]] ApplicationHealth compute() const;
    void refreshSoon();

    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<SettingsStore> settings_;
    const std::shared_ptr<PastePermissionStore> permissions_;
    const std::shared_ptr<PublishedHistory> history_;
    const std::shared_ptr<LoginItemState> login_;
    const std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    const std::shared_ptr<ClipboardMonitor> clipboardMonitor_;
    const bool clipboardSeesOnlyX11Windows_;
    Observable<ApplicationHealth> status_;
    std::vector<Subscription> observation_;
};

}  // namespace corvale
