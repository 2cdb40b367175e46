#pragma once

#include "Corvale/windows/PreferencesHelpButton.h"
#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <QWidget>

#include <memory>

class QCheckBox;

namespace corvale {

/// The immediate-paste switch with its help, on the General and Shortcuts pages: a switch bound to
/// the setting "immediatelyPasteFromGlobalMenu", and a help button that explains both states, what
/// the paste shortcut does in each, and the permission pasting needs, or, on a desktop that lets no
/// application type, that entries cannot be pasted at once there.
///
/// Main thread only, as every widget.
class ImmediatePasteControl final : public QWidget {
public:
    /// Whether the desktop lets an application type the paste keystroke at all.
    enum class Typing { possible, impossibleOnThisDesktop };

    ImmediatePasteControl(std::shared_ptr<SettingsStore> store, Typing typing = Typing::possible,
                          QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox* toggle() const { return toggle_; }
    [[nodiscard]] PreferencesHelpButton* help() const { return help_; }

private:
    const std::shared_ptr<SettingsStore> store_;
    QCheckBox* toggle_;
    PreferencesHelpButton* help_;
    Subscription binding_;
};

}  // namespace corvale
