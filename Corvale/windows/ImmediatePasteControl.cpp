/*
 * Lays out a check box tied to the immediate-paste setting beside a help button, whose content is
 * settled once, at construction, by the typing ability passed in.
 */
#include "Corvale/windows/ImmediatePasteControl.h"

#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"
#include "Corvale/windows/SettingBinding.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace corvale {

namespace {

// Only the closing note depends on `typing`: it explains the permission where typing is possible,
// and otherwise says that it is unavailable.
std::vector<PreferencesHelpItem> helpContent(ImmediatePasteControl::Typing typing) {
    using PreferencesStyle::text;
    namespace Texts = ImmediatePasteControlTexts;
    namespace Help = PreferencesHelpButtonTexts;
    return {
        PreferencesHelpItem::section(text(Help::off), text(Texts::offBody)),
        PreferencesHelpItem::section(text(Help::on), text(Texts::onBody)),
        PreferencesHelpItem::divider(),
        PreferencesHelpItem::section(text(Texts::swapTitle), text(Texts::swapBody)),
        PreferencesHelpItem::section(text(Texts::previousTitle), text(Texts::previousBody)),
        PreferencesHelpItem::note(
            text(typing == ImmediatePasteControl::Typing::possible ? Texts::permissionHelp : Texts::typingUnavailable)),
    };
}

}  // namespace

ImmediatePasteControl::ImmediatePasteControl(std::shared_ptr<SettingsStore> store, Typing typing, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    toggle_ = new QCheckBox(PreferencesStyle::text(ImmediatePasteControlTexts::controlLabel), this);
    help_ =
        new PreferencesHelpButton(PreferencesStyle::text(ImmediatePasteControlTexts::title), helpContent(typing), this);
    row->addWidget(toggle_);
    row->addWidget(help_);
    row->addStretch();
    // Reads store_, as the parameter has been moved from. binding_ is declared after store_ and so
    // is destroyed first, while the store is still held.
    binding_ = bindCheckable(toggle_, store_->immediatelyPasteFromGlobalMenu());
}

}  // namespace corvale
