#pragma once

#include "Corvale/windows/DesktopAbilities.h"
#include "Corvale/windows/PreferencesFormPage.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/services/AppRestartService.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutRecorder.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace corvale {

class PreferencesHelpButton;

/// The Permissions page: whether the application may post the paste keystroke, and what to do
/// when it may not: turn on immediate paste first, ask for the permission, or restart when the
/// permission takes effect only in a new process. Where the keystroke is typed through a Wayland
/// compositor, nothing can be granted: the page says how it is typed, or, on a desktop that lets no
/// application type, that entries must be pasted by hand, without offering anything to do.
///
/// Main thread only, as every widget.
class PermissionPreferencesPage final : public PreferencesFormPage {
public:
    PermissionPreferencesPage(std::shared_ptr<SettingsStore> store, std::shared_ptr<PastePermissionStore> permissions,
                              std::shared_ptr<AppRestartService> restartService,
                              std::shared_ptr<ShortcutRecorder> recorder, std::function<void()> showGeneral,
                              DesktopAbilities::Keystrokes keystrokes = DesktopAbilities::Keystrokes::x11TestExtension,
                              QWidget* parent = nullptr);

    [[nodiscard]] QLabel* status() const { return status_; }
    [[nodiscard]] PreferencesHelpButton* statusHelp() const { return statusHelp_; }
    [[nodiscard]] QPushButton* configurePaste() const { return configurePaste_; }
    [[nodiscard]] QPushButton* requestPermissions() const { return requestPermissions_; }
    [[nodiscard]] QWidget* restartRow() const { return restartRow_; }
    [[nodiscard]] QPushButton* restart() const { return restart_; }
    [[nodiscard]] QPushButton* checkAgain() const { return checkAgain_; }
    [[nodiscard]] QPushButton* showInFileManager() const { return showInFileManager_; }
    [[nodiscard]] QLabel* restartError() const { return restartError_; }

protected:
    void refresh() override;

private:
    void revealApplication();

    const std::shared_ptr<SettingsStore> store_;
    const std::shared_ptr<PastePermissionStore> permissions_;
    const std::shared_ptr<AppRestartService> restartService_;
    const std::shared_ptr<ShortcutRecorder> recorder_;
    const std::function<void()> showGeneral_;
    const DesktopAbilities::Keystrokes keystrokes_;
    QLabel* status_;
    PreferencesHelpButton* statusHelp_;
    QPushButton* configurePaste_;
    QPushButton* requestPermissions_;
    QWidget* restartRow_;
    QPushButton* restart_;
    QPushButton* checkAgain_;
    QPushButton* showInFileManager_;
    QLabel* restartError_;
};

}  // namespace corvale
