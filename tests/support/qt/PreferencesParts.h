#pragma once

#include "Corvale/look/FittedWindowLayout.h"
#include "Corvale/windows/PreferencesNavigation.h"
#include "Corvale/windows/SettingsView.h"
#include "Corvale/windows/WindowKeyMonitor.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/services/AppRestartService.h"
#include "tests/support/ApplicationParts.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace corvale::testing {

/// The real objects behind the preferences window, over the doubles of `ApplicationParts`: the
/// settings and the history in a temporary folder, a paste permission and an autostart entry the
/// test sets, global shortcuts that accept every combination, a restart whose relauncher never
/// answers (so a started restart stays under way until `finishRestart`), and a shortcut recorder
/// fed by the key presses of `window`. The core's objects run on `queue`. Test thread only.
class PreferencesParts {
public:
    PreferencesParts();
    ~PreferencesParts();

    /// A preferences view over these objects, inside `window`; its reported heights go to `heights`.
    [[nodiscard]] SettingsView* makeView();

    /// Lets the login item read its status: runs the queue, and with it the login queue, until the
    /// read has come back.
    void resolveLogin();
    /// Ends a started restart as failed, with `message`.
    void finishRestart(const std::string& message);

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::optional<ApplicationParts> parts;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<PastePermissionStore> permissions;
    std::shared_ptr<ShortcutSettingsStore> shortcuts;
    std::shared_ptr<BackgroundHistoryStore> history;
    std::shared_ptr<LoginItemState> login;
    std::shared_ptr<AppRestartService> restart;
    std::shared_ptr<PreferencesNavigation> navigation = PreferencesNavigation::make();
    std::shared_ptr<FittedWindowLayout> layout = FittedWindowLayout::make(640);
    std::shared_ptr<WindowKeyMonitor> keys = WindowKeyMonitor::make();
    std::shared_ptr<ShortcutRecorder> recorder;
    /// No installed applications: the catalogue reads no folder.
    std::shared_ptr<DesktopEntryCatalog> applications =
        std::make_shared<DesktopEntryCatalog>(std::vector<std::filesystem::path>{});
    /// A desktop that lets Corvale do everything, until a test says otherwise.
    DesktopAbilities desktop;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::vector<double> heights;
    int historyOpenings = 0;

private:
    std::shared_ptr<AppRestartService::LaunchCompletion> pendingLaunch_ =
        std::make_shared<AppRestartService::LaunchCompletion>();
};

}  // namespace corvale::testing
