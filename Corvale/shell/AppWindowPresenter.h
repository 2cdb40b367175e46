#pragma once

#include "Corvale/look/FittedWindowLayout.h"
#include "Corvale/shell/HostedWindowController.h"
#include "Corvale/windows/DesktopAbilities.h"
#include "Corvale/windows/PreferencesNavigation.h"
#include "Corvale/windows/ShortcutPreferencesPage.h"
#include "Corvale/windows/WindowKeyMonitor.h"
#include "CorvaleCore/history/HistoryCommands.h"
#include "CorvaleCore/history/PublishedHistory.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/services/AppRestartService.h"
#include "CorvaleCore/services/LoginItemState.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutRecorder.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"

#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvale {

/// The windows' sizes, in points (device-independent pixels).
namespace AppWindowDefaults {
inline constexpr QSize historySize{1060, 520};
inline constexpr QSize historyMinimumSize{900, 360};
inline constexpr QSize preferencesSize{560, 640};
inline constexpr QSize aboutSize{360, 240};
/// The preferences content's limit before the window has measured its screen.
inline constexpr double preferencesMaximumContentHeight = 640;
}  // namespace AppWindowDefaults

/// Opens the application's three windows (history, preferences, About): each is created on its
/// first request, kept for the life of the process, and brought to the front, centred, on every
/// request. The preferences window fits its content, up to the limit published in
/// `preferencesLayout`. The setting "preferencesWindowOpen" is true from a preferences request until
/// that window closes, so that the window comes back at the next start when it was open. The
/// preferences window shows the tab selected in `preferencesNavigation`, which outlives the window,
/// and records shortcuts from its own key presses.
///
/// Main thread only; created and owned by the coordinator.
class AppWindowPresenter : public std::enable_shared_from_this<AppWindowPresenter> {
public:
    [[nodiscard]] static std::shared_ptr<AppWindowPresenter> make(
        std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
        std::shared_ptr<PastePermissionStore> permissions, std::shared_ptr<ShortcutSettingsStore> shortcuts,
        std::shared_ptr<AppRestartService> restartService, std::shared_ptr<PublishedHistory> history,
        std::shared_ptr<HistoryCommands> historyCommands, std::shared_ptr<LoginItemState> login,
        std::shared_ptr<FittedWindowLayout> preferencesLayout,
        std::shared_ptr<PreferencesNavigation> preferencesNavigation, std::shared_ptr<DesktopEntryCatalog> applications,
        DesktopAbilities desktop = {}, DesktopShortcuts desktopShortcuts = {});

    /// Purges expired entries first, so that the window never lists entries past the age limit.
    void openHistory();
    /// Selects `tab` when one is given (else the last selected tab stays), records the window as
    /// open and reads the paste permission and the login item again. Closing the window cancels a
    /// shortcut recording and records it as closed.
    void openPreferences(std::optional<PreferencesNavigation::Tab> tab = std::nullopt);
    void showAbout();

    [[nodiscard]] const std::shared_ptr<FittedWindowLayout>& preferencesLayout() const { return preferencesLayout_; }
    [[nodiscard]] const std::shared_ptr<PreferencesNavigation>& preferencesNavigation() const {
        return preferencesNavigation_;
    }
    /// Records shortcuts from the preferences window's key presses.
    [[nodiscard]] const std::shared_ptr<ShortcutRecorder>& recorder() const { return recorder_; }
    /// The windows made so far; nothing before their first request.
    [[nodiscard]] const std::shared_ptr<HostedWindowController>& historyWindow() const { return historyWindow_; }
    [[nodiscard]] const std::shared_ptr<HostedWindowController>& preferencesWindow() const {
        return preferencesWindow_;
    }
    [[nodiscard]] const std::shared_ptr<HostedWindowController>& aboutWindow() const { return aboutWindow_; }

private:
    AppWindowPresenter(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
                       std::shared_ptr<PastePermissionStore> permissions,
                       std::shared_ptr<ShortcutSettingsStore> shortcuts,
                       std::shared_ptr<AppRestartService> restartService, std::shared_ptr<PublishedHistory> history,
                       std::shared_ptr<HistoryCommands> historyCommands, std::shared_ptr<LoginItemState> login,
                       std::shared_ptr<FittedWindowLayout> preferencesLayout,
                       std::shared_ptr<PreferencesNavigation> preferencesNavigation,
                       std::shared_ptr<DesktopEntryCatalog> applications, DesktopAbilities desktop,
                       DesktopShortcuts desktopShortcuts);

    [[nodiscard]] std::unique_ptr<QWidget> makePreferencesContent();

    void preferencesWindowWillClose();

    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<SettingsStore> settings_;
    const std::shared_ptr<PastePermissionStore> permissions_;
    const std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    const std::shared_ptr<WindowKeyMonitor> preferencesKeys_;
    const std::shared_ptr<ShortcutRecorder> recorder_;
    const std::shared_ptr<AppRestartService> restartService_;
    const std::shared_ptr<PublishedHistory> history_;
    const std::shared_ptr<HistoryCommands> historyCommands_;
    const std::shared_ptr<LoginItemState> login_;
    const std::shared_ptr<FittedWindowLayout> preferencesLayout_;
    const std::shared_ptr<PreferencesNavigation> preferencesNavigation_;
    /// The installed applications, offered by the preferences' exclusions page.
    const std::shared_ptr<DesktopEntryCatalog> applications_;
    /// What the desktop lets Corvale do, which the preferences pages tell.
    const DesktopAbilities desktop_;
    const DesktopShortcuts desktopShortcuts_;
    std::shared_ptr<HostedWindowController> preferencesWindow_;
    std::shared_ptr<HostedWindowController> aboutWindow_;
    std::shared_ptr<HostedWindowController> historyWindow_;
};

}  // namespace corvale
