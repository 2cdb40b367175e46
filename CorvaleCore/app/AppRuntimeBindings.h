#pragma once

#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/HistoryCaptureSink.h"
#include "CorvaleCore/history/HistoryCommands.h"
#include "CorvaleCore/history/HistoryPolicy.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/services/LoginItemState.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"

#include <functional>
#include <memory>
#include <vector>

namespace corvale {

/// The intervals of the application's own timers.
namespace AppRuntimeDefaults {
/// How often the paste permission and the login item are read again.
inline constexpr Duration permissionRefreshInterval{1.0};
/// How often expired history is purged while the age limit is on.
inline constexpr Duration historyCleanupInterval{60.0};
}  // namespace AppRuntimeDefaults

/// Connects the running parts of the application once the coordinator has started them: clipboard
/// changes flow from the monitor into the history; the settings the user changes reach the
/// monitor, the history, the login item and the shortcuts as they change; expired history is purged
/// every minute while the age limit is on; the paste permission and the login item are read again
/// every second and whenever the application becomes active, and the paste shortcut follows the
/// permission.
///
/// Started once; `stop` ends everything (the monitor, both timers, every observation), and a later
/// `start` binds again from scratch. Main thread only: the observations are delivered where the
/// settings change, the timers run on the main queue (also inside menus and modal dialogs), and
/// every callback holds the bindings weakly.
class AppRuntimeBindings final : public std::enable_shared_from_this<AppRuntimeBindings> {
public:
    /// Calls the given function each time the application becomes active, until the returned
    /// subscription ends.
    using ActivationObserver = std::function<Subscription(std::function<void()> becameActive)>;

    /// The history as the bindings drive it: what they feed it, set on it and ask of it.
    struct History {
        std::shared_ptr<HistoryCaptureSink> captures;
        std::shared_ptr<HistoryPolicy> policy;
        std::shared_ptr<HistoryCommands> commands;
    };

    [[nodiscard]] static std::shared_ptr<AppRuntimeBindings> make(
        std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
        std::shared_ptr<PastePermissionStore> permissions, History history, std::shared_ptr<LoginItemState> loginState,
        std::shared_ptr<ShortcutSettingsStore> shortcuts, std::shared_ptr<ClipboardMonitor> monitor,
        ActivationObserver observeActivation);

    AppRuntimeBindings(const AppRuntimeBindings&) = delete;
    AppRuntimeBindings& operator=(const AppRuntimeBindings&) = delete;

    /// Binds, in this order, the monitor, the settings, the clean-up timer and the permission
    /// observation. A second call while started does nothing.
    void start();
    /// Stops the monitor, ends both timers and every observation.
    void stop();

    [[nodiscard]] bool started() const { return started_; }

private:
    AppRuntimeBindings(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
                       std::shared_ptr<PastePermissionStore> permissions, History history,
                       std::shared_ptr<LoginItemState> loginState, std::shared_ptr<ShortcutSettingsStore> shortcuts,
                       std::shared_ptr<ClipboardMonitor> monitor, ActivationObserver observeActivation);

    void configureMonitor();
    void observeSettings();
    void startHistoryCleanupTimer();
    void observePermissions();
    void refreshPermissions();
    /// Calls `observer` with the bindings on each change of `setting`, skipping the value delivered
    /// at subscription and equal consecutive values.
    template <typename T, typename Observer>
    void observeChanges(Setting<T>& setting, Observer observer);
    void applyRetention();
    void applyStorageMB(std::int64_t megabytes);
    void applyPasteEnabled();

    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<SettingsStore> settings_;
    const std::shared_ptr<PastePermissionStore> permissions_;
    const History history_;
    const std::shared_ptr<LoginItemState> loginState_;
    const std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    const std::shared_ptr<ClipboardMonitor> monitor_;
    const ActivationObserver observeActivation_;

    std::vector<Subscription> cancellables_;
    Subscription permissionTimer_;
    Subscription historyCleanupTimer_;
    /// The age limit last passed to the history, as the pair (enabled, days).
    std::pair<bool, std::int64_t> retention_{};
    /// The paste shortcut's state last passed to the shortcuts; nothing before the first.
    std::optional<bool> pasteEnabled_;
    bool started_ = false;
};

}  // namespace corvale
