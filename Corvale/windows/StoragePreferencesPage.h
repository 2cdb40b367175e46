#pragma once

#include "Corvale/windows/PreferencesFormPage.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <memory>

class QCheckBox;

namespace corvale {

class PreferencesHelpButton;

/// The Storage page: whether copied files are kept as copies of their own, and whether concealed
/// content (passwords) is kept at all, each with its help.
///
/// Main thread only, as every widget.
class StoragePreferencesPage final : public PreferencesFormPage {
public:
    StoragePreferencesPage(std::shared_ptr<SettingsStore> store, QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox* cacheFiles() const { return cacheFiles_; }
    [[nodiscard]] QCheckBox* persistSensitiveContent() const { return persistSensitiveContent_; }
    [[nodiscard]] PreferencesHelpButton* cacheHelp() const { return cacheHelp_; }
    [[nodiscard]] PreferencesHelpButton* sensitiveHelp() const { return sensitiveHelp_; }

private:
    const std::shared_ptr<SettingsStore> store_;
    QCheckBox* cacheFiles_;
    QCheckBox* persistSensitiveContent_;
    PreferencesHelpButton* cacheHelp_;
    PreferencesHelpButton* sensitiveHelp_;
    std::vector<Subscription> bindings_;
};

}  // namespace corvale
