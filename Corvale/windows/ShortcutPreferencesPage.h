#pragma once

#include "Corvale/windows/ImmediatePasteControl.h"
#include "Corvale/windows/PreferencesFormPage.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutRecorder.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"
#include "CorvaleCore/shortcuts/DesktopShortcutBinding.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvale {

class HotKeyRecorderSection;

/// How the desktop binds the global shortcuts, followed as it changes, and the way to the desktop's
/// own dialog for changing them.
struct DesktopShortcuts {
    /// Corvale's own key grabs when null.
    std::shared_ptr<const Observable<DesktopShortcutBinding>> binding;
    std::function<void()> configure;
};

/// The Shortcuts page: the two recordable global shortcuts (the second titled after what it does
/// with or without immediate paste), the immediate-paste switch, and a note while pasting lacks
/// its permission. Where the desktop binds the shortcuts itself, a section says so: through its
/// portal, what it bound and where to change it (its own dialog, where the portal offers one);
/// where it lets no application bind them, that the user binds `corvale menu` in its settings, on
/// sway with the configuration line for the recorded menu shortcut and a button that copies it.
///
/// Main thread only, as every widget.
class ShortcutPreferencesPage final : public PreferencesFormPage {
public:
    ShortcutPreferencesPage(std::shared_ptr<SettingsStore> store, std::shared_ptr<PastePermissionStore> permissions,
                            std::shared_ptr<ShortcutSettingsStore> shortcuts,
                            std::shared_ptr<ShortcutRecorder> recorder,
                            ImmediatePasteControl::Typing typing = ImmediatePasteControl::Typing::possible,
                            DesktopShortcuts desktopShortcuts = {}, QWidget* parent = nullptr);

    [[nodiscard]] HotKeyRecorderSection* menuSection() const { return menuSection_; }
    [[nodiscard]] HotKeyRecorderSection* pasteSection() const { return pasteSection_; }
    [[nodiscard]] ImmediatePasteControl* immediatePaste() const { return immediatePaste_; }
    [[nodiscard]] QLabel* accessibilityRequired() const { return accessibilityRequired_; }
    /// What the desktop does with the shortcuts; hidden where Corvale grabs the keys itself.
    [[nodiscard]] QLabel* desktopBinding() const { return desktopBinding_; }
    /// The configuration line to copy, shown on sway without a portal.
    [[nodiscard]] QLineEdit* configurationLine() const { return configurationLine_; }
    [[nodiscard]] QPushButton* copyConfigurationLine() const { return copyConfigurationLine_; }
    /// Opens the desktop's own dialog, where its portal offers one.
    [[nodiscard]] QPushButton* configureInDesktop() const { return configureInDesktop_; }

protected:
    void refresh() override;

private:
    void showDesktopBinding();

    const std::shared_ptr<SettingsStore> store_;
    const std::shared_ptr<PastePermissionStore> permissions_;
    const DesktopShortcuts desktopShortcuts_;
    HotKeyRecorderSection* menuSection_;
    HotKeyRecorderSection* pasteSection_;
    ImmediatePasteControl* immediatePaste_;
    QLabel* accessibilityRequired_;
    QLabel* desktopBinding_;
    QWidget* configurationRow_;
    QLineEdit* configurationLine_;
    QPushButton* copyConfigurationLine_;
    QPushButton* configureInDesktop_;
};

}  // namespace corvale
