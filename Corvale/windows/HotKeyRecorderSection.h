#pragma once

#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutRecorder.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"
#include "CorvaleCore/shortcuts/ShortcutAction.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace corvale {

/// One recordable global shortcut: its title, and a button that shows the shortcut (or the prompt
/// while this action is being recorded) and starts or cancels the recording; under it a hint on
/// cancelling while recording, and the action's error while there is one. `settings` holds the
/// combinations.
///
/// Main thread only, as every widget.
class HotKeyRecorderSection final : public QWidget {
public:
    HotKeyRecorderSection(ShortcutAction action, std::shared_ptr<SettingsStore> settings,
                          std::shared_ptr<ShortcutSettingsStore> shortcuts, std::shared_ptr<ShortcutRecorder> recorder,
                          std::optional<QString> title = std::nullopt, QWidget* parent = nullptr);

    /// Replaces the title; nothing shows the action's own title.
    void setTitle(std::optional<QString> title);
    [[nodiscard]] QString title() const;

    [[nodiscard]] QPushButton* button() const { return button_; }
    [[nodiscard]] QLabel* titleLabel() const { return titleLabel_; }
    [[nodiscard]] QLabel* cancelHint() const { return cancelHint_; }
    [[nodiscard]] QLabel* errorLabel() const { return errorLabel_; }

private:
    void refresh();

    const ShortcutAction action_;
    const std::shared_ptr<SettingsStore> settings_;
    const std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    const std::shared_ptr<ShortcutRecorder> recorder_;
    std::optional<QString> title_;
    QLabel* titleLabel_;
    QPushButton* button_;
    QLabel* cancelHint_;
    QLabel* errorLabel_;
    std::vector<Subscription> observations_;
};

}  // namespace corvale
