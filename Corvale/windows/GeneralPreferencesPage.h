#pragma once

#include "Corvale/windows/ImmediatePasteControl.h"
#include "Corvale/windows/PreferencesFormPage.h"
#include "CorvaleCore/services/LoginItemState.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace corvale {

/// The General page: the tray icon, the menu styles, immediate paste (with a way to its
/// permission while it is on), update checks, and launching at login with the state of the
/// autostart entry: what is being done, what needs attention, and the buttons that help.
///
/// Main thread only, as every widget.
class GeneralPreferencesPage final : public PreferencesFormPage {
public:
    /// Who keeps Corvale up to date: Corvale itself (a build with an update website), or the
    /// distribution, whose builds have none; then the page says so instead of offering the switch.
    enum class Updates { checkedByCorvale, byTheDistribution };

    GeneralPreferencesPage(std::shared_ptr<SettingsStore> store, std::shared_ptr<LoginItemState> login,
                           std::function<void()> showPermissions,
                           ImmediatePasteControl::Typing typing = ImmediatePasteControl::Typing::possible,
                           Updates updates = Updates::checkedByCorvale, QWidget* parent = nullptr);

    /// The text of the login status row for the state of `login` (nothing while the row is hidden).
    [[nodiscard]] static QString loginStatusText(const LoginItemState& login);
    /// Whether the login status row shows: unless the status is read, no change runs and it matches
    /// the request.
    [[nodiscard]] static bool showsLoginStatus(const LoginItemState& login);

    [[nodiscard]] QComboBox* iconPicker() const { return iconPicker_; }
    [[nodiscard]] QCheckBox* standardMenus() const { return standardMenus_; }
    [[nodiscard]] QCheckBox* contentTypes() const { return contentTypes_; }
    [[nodiscard]] ImmediatePasteControl* immediatePaste() const { return immediatePaste_; }
    [[nodiscard]] QPushButton* pastePermissions() const { return pastePermissions_; }
    [[nodiscard]] QCheckBox* automaticUpdates() const { return automaticUpdates_; }
    /// Says that updates come from the distribution; shown in place of `automaticUpdates` there.
    [[nodiscard]] QLabel* distributionUpdates() const { return distributionUpdates_; }
    [[nodiscard]] QCheckBox* launchAtLogin() const { return launchAtLogin_; }
    [[nodiscard]] QWidget* loginStatusRow() const { return loginStatusRow_; }
    [[nodiscard]] QLabel* loginStatusDot() const { return loginStatusDot_; }
    [[nodiscard]] QLabel* loginStatus() const { return loginStatus_; }
    [[nodiscard]] QLabel* loginError() const { return loginError_; }
    [[nodiscard]] QPushButton* retryLogin() const { return retryLogin_; }
    [[nodiscard]] QPushButton* openLoginSettings() const { return openLoginSettings_; }

    /// The colour of the login status dot: grey before the status is known, red with an error, else
    /// orange.
    enum class DotColor { grey, red, orange };
    [[nodiscard]] DotColor loginDotColor() const;

protected:
    void refresh() override;

private:
    const std::shared_ptr<SettingsStore> store_;
    const std::shared_ptr<LoginItemState> login_;
    const std::function<void()> showPermissions_;
    QComboBox* iconPicker_;
    QCheckBox* standardMenus_;
    QCheckBox* contentTypes_;
    ImmediatePasteControl* immediatePaste_;
    QPushButton* pastePermissions_;
    QCheckBox* automaticUpdates_;
    QLabel* distributionUpdates_;
    QCheckBox* launchAtLogin_;
    QWidget* loginStatusRow_;
    QLabel* loginStatusDot_;
    QLabel* loginStatus_;
    QLabel* loginError_;
    QPushButton* retryLogin_;
    QPushButton* openLoginSettings_;
    std::vector<Subscription> bindings_;
};

}  // namespace corvale
