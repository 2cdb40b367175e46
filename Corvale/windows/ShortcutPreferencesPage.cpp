#include "Corvale/windows/ShortcutPreferencesPage.h"

#include "Corvale/windows/HotKeyRecorderSection.h"
#include "Corvale/windows/ImmediatePasteControl.h"
#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvale {

namespace {

namespace Texts = ShortcutPreferencesPageTexts;
using PreferencesStyle::text;

}  // namespace

ShortcutPreferencesPage::ShortcutPreferencesPage(std::shared_ptr<SettingsStore> store,
                                                 std::shared_ptr<PastePermissionStore> permissions,
                                                 std::shared_ptr<ShortcutSettingsStore> shortcuts,
                                                 std::shared_ptr<ShortcutRecorder> recorder,
                                                 ImmediatePasteControl::Typing typing, QWidget* parent)
    : PreferencesFormPage(text(Texts::title), parent), store_(std::move(store)), permissions_(std::move(permissions)) {
    menuSection_ = new HotKeyRecorderSection(ShortcutAction::menu, store_, shortcuts, recorder, std::nullopt, this);
    form()->addWidget(menuSection_);
    pasteSection_ =
        new HotKeyRecorderSection(ShortcutAction::pastePrevious, store_, shortcuts, recorder, std::nullopt, this);
    form()->addWidget(pasteSection_);
    immediatePaste_ = new ImmediatePasteControl(store_, typing, this);
    form()->addWidget(immediatePaste_);
    accessibilityRequired_ = PreferencesStyle::makeLabel(text(Texts::accessibilityRequired), this, 1.0, true);
    PreferencesStyle::makeSecondary(accessibilityRequired_);
    form()->addWidget(accessibilityRequired_);

    observe(store_->immediatelyPasteFromGlobalMenu());
    observe(permissions_->isGranted());
}

void ShortcutPreferencesPage::refresh() {
    const bool immediatePaste = store_->immediatelyPasteFromGlobalMenu().value();
    pasteSection_->setTitle(QString::fromStdString(title(ShortcutAction::pastePrevious, immediatePaste)));
    accessibilityRequired_->setVisible(immediatePaste && !permissions_->isGranted().value());
}

}  // namespace corvale
