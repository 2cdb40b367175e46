#pragma once

#include "Corvale/shell/AppWindowPresenter.h"
#include "CorvaleCore/app/AppComponents.h"
#include "CorvaleCore/app/AppHealthMonitor.h"
#include "CorvaleCore/app/AppRuntimeBindings.h"
#include "CorvaleCore/app/HistoryAccess.h"
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/services/AppRelaunchHelper.h"
#include "CorvaleCore/services/AppRestartService.h"
#include "CorvaleCore/services/LoginItemState.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"
#include "CorvaleCore/shortcuts/HotKeyManager.h"

#include <functional>
#include <memory>

namespace corvale {

/// The coordinator's constants.
namespace AppCoordinatorDefaults {
/// How often the clipboard monitor polls when the clipboard does not report its changes.
inline constexpr Duration clipboardPollInterval{0.5};
/// How long a flush, close or removal waits for captures still being staged.
inline constexpr double historyDrainTimeout = 5.0;
/// The pasteboard the application watches and writes: the X11 clipboard selection.
inline constexpr std::string_view generalPasteboard = "CLIPBOARD";
}  // namespace AppCoordinatorDefaults

/// Creates every long-lived object of the application, wires them together, starts them in a fixed
/// order, suspends them for termination or a restart, and stops them; everything else of the
/// application is reached from here. The settings, the clipboard monitor, the paste permission, the
/// hot key manager and the relauncher are made with the coordinator, in this order; the other
/// objects on first use, each kept for the coordinator's life (stopping does not release them).
/// Starting makes and starts, in this order: the permission refresh, the shortcuts, the update check,
/// the health monitor (and with it the history, which begins loading on its worker queue, and the
/// login item), the tray icon, the runtime bindings, the restore controller, the global shortcuts,
/// the login item refresh, and the preferences window when it was open at the last quit.
///
/// It is also the status menu's action handler.
///
/// Main thread only. Every callback it hands out holds it weakly and does nothing once it is gone.
class AppCoordinator final : public MenuActionHandling, public std::enable_shared_from_this<AppCoordinator> {
public:
    /// How the coordinator makes its objects; the program uses `standardFactories`, tests put their
    /// doubles underneath.
    struct Factories {
        std::function<std::shared_ptr<SettingsStore>()> settings;
        std::function<Result<std::shared_ptr<ClipboardMonitor>>(Duration interval)> clipboardMonitor;
        std::function<std::shared_ptr<PastePermissionStore>()> permissions;
        std::function<std::shared_ptr<BackgroundHistoryStore>(BackgroundHistoryStore::Configuration)> store;
        std::function<std::shared_ptr<LoginItemState>(bool requested)> login;
        std::function<std::shared_ptr<HotKeyRegistering>()> hotKeys;
        /// How the desktop binds the global shortcuts, for the Shortcuts page; Corvale's own key
        /// grabs when not given.
        std::function<DesktopShortcuts()> desktopShortcuts;
        std::function<std::shared_ptr<AppRelaunchHelper>()> relaunchHelper;
        /// The installed applications, listed by the ignored-applications editor. When not given,
        /// the windows scan the XDG data folders themselves.
        std::function<std::shared_ptr<DesktopEntryCatalog>()> applications;
        /// What the desktop lets Corvale do, for the preferences pages; everything when not given.
        std::function<DesktopAbilities()> desktopAbilities;
        /// Follows the application becoming active, for the permission refresh.
        AppRuntimeBindings::ActivationObserver observeActivation;
        /// Asks the application to quit through its termination flow; a restart's last step.
        Task requestTermination;
        /// The parts outside the shell.
        AppComponentFactories components;
    };

    /// The application's objects: the preferences file of the user, the X11 clipboard watched
    /// through the capture helper, the keyboard and global shortcuts of the display, the history in
    /// the default folder, the autostart entry, and Qt's application activation.
    [[nodiscard]] static Factories standardFactories(std::shared_ptr<MainQueue> mainQueue);

    /// Creates the eager objects. Fails when the clipboard monitor cannot be made (no display).
    [[nodiscard]] static Result<std::shared_ptr<AppCoordinator>> make(std::shared_ptr<MainQueue> mainQueue,
                                                                      Factories factories);

    AppCoordinator(const AppCoordinator&) = delete;
    AppCoordinator& operator=(const AppCoordinator&) = delete;

    /// No effect when started.
    void start();
    /// No effect when not started. Records whether the preferences window is open, so that it
    /// reopens at the next start.
    void stop();
    /// Before termination and before a restart: records the preferences window, cancels the pending
    /// restore and paste, stops the clipboard monitor and the global shortcuts. Leaves the coordinator
    /// started, so that an abandoned restart can resume capture and shortcuts.
    void suspendForTermination();

    /// The answers to the question whether to quit although the history could not be saved.
    enum class UnsavedHistoryChoice { cancel, quitAnyway };
    using UnsavedHistoryQuestion = std::function<UnsavedHistoryChoice()>;

    /// The coordinator's part of quitting: marks the restart service as terminating, suspends,
    /// flushes the history and decides (on the main queue). A flush that failed asks `question`;
    /// quitting anyway goes ahead if the restart service approves. A quit that does not go ahead
    /// opens the preferences window. `completion` learns whether to quit.
    void prepareTermination(std::function<void(bool approved)> completion, UnsavedHistoryQuestion question);

    // The status menu's actions.
    void openHistory() override;
    void openPreferences() override;
    void showAbout() override;
    void restore(const HistoryEntry& entry, std::shared_ptr<RunningApplication> target, bool paste) override;

    [[nodiscard]] bool isStarted() const { return isStarted_; }

    // The objects, in declaration order; those made on first use are made by reading them.
    [[nodiscard]] const std::shared_ptr<SettingsStore>& settings() const { return settings_; }
    [[nodiscard]] const std::shared_ptr<ClipboardMonitor>& clipboardMonitor() const { return clipboardMonitor_; }
    [[nodiscard]] const std::shared_ptr<PastePermissionStore>& permissions() const { return permissions_; }
    [[nodiscard]] const std::shared_ptr<BackgroundHistoryStore>& store();
    [[nodiscard]] const std::shared_ptr<LoginItemState>& login();
    /// Null without an update checker.
    [[nodiscard]] const std::shared_ptr<UpdateChecking>& updates();
    [[nodiscard]] const std::shared_ptr<HotKeyRegistering>& hotKeys() const { return hotKeys_; }
    [[nodiscard]] const std::shared_ptr<ShortcutSettingsStore>& shortcuts();
    [[nodiscard]] const std::shared_ptr<AppRelaunchHelper>& relaunchHelper() const { return relaunchHelper_; }
    [[nodiscard]] const std::shared_ptr<AppRestartService>& restart();
    /// Null without a restore controller.
    [[nodiscard]] const std::shared_ptr<RestoreControlling>& restoreController();
    [[nodiscard]] const std::shared_ptr<AppWindowPresenter>& windows();
    [[nodiscard]] const std::shared_ptr<AppRuntimeBindings>& runtime();
    [[nodiscard]] const std::shared_ptr<AppHealthMonitor>& health();
    /// Null without a tray icon.
    [[nodiscard]] const std::shared_ptr<StatusItemControlling>& statusItem();
    /// What scripts may ask of the history, through the bus and the command line.
    [[nodiscard]] const std::shared_ptr<HistoryAccess>& historyAccess();

    /// Whether the object made on first use exists yet, without making it.
    [[nodiscard]] bool hasStore() const { return store_ != nullptr; }
    [[nodiscard]] bool hasWindows() const { return windows_ != nullptr; }

private:
    AppCoordinator(std::shared_ptr<MainQueue> mainQueue, Factories factories);

    void rememberPreferencesWindow();
    void openPreferencesForAttention();
    void finishTermination(bool flushed, const std::function<void(bool)>& completion,
                           const UnsavedHistoryQuestion& question);
    [[nodiscard]] AppRestartService::Operations restartOperations();

    const std::shared_ptr<MainQueue> mainQueue_;
    Factories factories_;

    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<ClipboardMonitor> clipboardMonitor_;
    std::shared_ptr<PastePermissionStore> permissions_;
    std::shared_ptr<BackgroundHistoryStore> store_;
    std::shared_ptr<LoginItemState> login_;
    std::shared_ptr<UpdateChecking> updates_;
    bool updatesMade_ = false;
    std::shared_ptr<HotKeyRegistering> hotKeys_;
    std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    std::shared_ptr<AppRelaunchHelper> relaunchHelper_;
    std::shared_ptr<AppRestartService> restart_;
    std::shared_ptr<RestoreControlling> restoreController_;
    bool restoreControllerMade_ = false;
    std::shared_ptr<AppWindowPresenter> windows_;
    std::shared_ptr<AppRuntimeBindings> runtime_;
    std::shared_ptr<AppHealthMonitor> health_;
    std::shared_ptr<StatusItemControlling> statusItem_;
    bool statusItemMade_ = false;
    std::shared_ptr<HistoryAccess> historyAccess_;
    bool isStarted_ = false;
};

}  // namespace corvale
