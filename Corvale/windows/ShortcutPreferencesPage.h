#pragma once

#include "Corvale/windows/ImmediatePasteControl.h"
#include "Corvale/windows/PreferencesFormPage.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutRecorder.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"

#include <memory>

class QLabel;

namespace corvale {

class HotKeyRecorderSection;

/// The Shortcuts page: the two recordable global shortcuts (the second titled after what it does
/// with or without immediate paste), the immediate-paste switch, and a note while pasting lacks
/// its permission.
///
/// Main thread only, as every widget.
class ShortcutPreferencesPage final : public PreferencesFormPage {
public:
    ShortcutPreferencesPage(std::shared_ptr<SettingsStore> store, std::shared_ptr<PastePermissionStore> permissions,
                            std::shared_ptr<ShortcutSettingsStore> shortcuts,
                            std::shared_ptr<ShortcutRecorder> recorder,
                            ImmediatePasteControl::Typing typing = ImmediatePasteControl::Typing::possible,
                            QWidget* parent = nullptr);

    [[nodiscard]] HotKeyRecorderSection* menuSection() const { return menuSection_; }
    [[nodiscard]] HotKeyRecorderSection* pasteSection() const { return pasteSection_; }
    [[nodiscard]] ImmediatePasteControl* immediatePaste() const { return immediatePaste_; }
    [[nodiscard]] QLabel* accessibilityRequired() const { return accessibilityRequired_; }

protected:
    void refresh() override;

private:
    const std::shared_ptr<SettingsStore> store_;
    const std::shared_ptr<PastePermissionStore> permissions_;
    HotKeyRecorderSection* menuSection_;
    HotKeyRecorderSection* pasteSection_;
    ImmediatePasteControl* immediatePaste_;
    QLabel* accessibilityRequired_;
};

}  // namespace corvale
