#pragma once

#include "Corvale/shell/FittedWindowLayout.h"
#include "Corvale/shell/HostedWindowController.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/services/AppRestartService.h"
#include "CorvaleCore/services/LoginItemState.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"

#include <QSize>

#include <memory>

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
/// that window closes, so that the window comes back at the next start when it was open.
///
/// Main thread only; created and owned by the coordinator.
class AppWindowPresenter : public std::enable_shared_from_this<AppWindowPresenter> {
public:
    [[nodiscard]] static std::shared_ptr<AppWindowPresenter> make(
        std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
        std::shared_ptr<PastePermissionStore> permissions, std::shared_ptr<ShortcutSettingsStore> shortcuts,
        std::shared_ptr<BackgroundHistoryStore> history, std::shared_ptr<LoginItemState> login,
        std::shared_ptr<FittedWindowLayout> preferencesLayout, std::shared_ptr<AppRestartService> restartService);

    /// Purges expired entries first, so that the window never lists entries past the age limit.
    void openHistory();
    /// Records the window as open and reads the paste permission and the login item again. Closing
    /// the window cancels a shortcut recording and records it as closed.
    void openPreferences();
    void showAbout();

    [[nodiscard]] const std::shared_ptr<FittedWindowLayout>& preferencesLayout() const { return preferencesLayout_; }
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
                       std::shared_ptr<BackgroundHistoryStore> history, std::shared_ptr<LoginItemState> login,
                       std::shared_ptr<FittedWindowLayout> preferencesLayout,
                       std::shared_ptr<AppRestartService> restartService);

    void preferencesWindowWillClose();

    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<SettingsStore> settings_;
    const std::shared_ptr<PastePermissionStore> permissions_;
    const std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    const std::shared_ptr<BackgroundHistoryStore> history_;
    const std::shared_ptr<LoginItemState> login_;
    const std::shared_ptr<FittedWindowLayout> preferencesLayout_;
    /// Handed to the history content, which takes no user actions while a restart is under way.
    const std::shared_ptr<AppRestartService> restartService_;
    std::shared_ptr<HostedWindowController> preferencesWindow_;
    std::shared_ptr<HostedWindowController> aboutWindow_;
    std::shared_ptr<HostedWindowController> historyWindow_;
};

}  // namespace corvale
