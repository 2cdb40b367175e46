/*
 * Builds every row of the page once and from then on changes just their texts and visibility. The
 * constructor also creates the rows that many desktops do not need, then observes the settings,
 * the permission and the desktop's binding. refresh brings the page in line with the current
 * values and leaves the desktop's part to showDesktopBinding, which tells key grabs, portal and
 * desktop settings apart. Both read the observed values anew on every run, so the order in which
 * changes arrive does not matter.
 */
#include "Corvale/windows/ShortcutPreferencesPage.h"

#include "Corvale/windows/HotKeyRecorderSection.h"
#include "Corvale/windows/ImmediatePasteControl.h"
#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"

#include "CorvaleCore/shortcuts/DesktopShortcutTriggers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvale {

namespace {

namespace Texts = ShortcutPreferencesPageTexts;
using PreferencesStyle::text;

}  // namespace

// store and permissions are moved from in the initializer list, so the body must use store_ and
// permissions_. shortcuts and recorder are not kept here but handed to both sections.
ShortcutPreferencesPage::ShortcutPreferencesPage(std::shared_ptr<SettingsStore> store,
                                                 std::shared_ptr<PastePermissionStore> permissions,
                                                 std::shared_ptr<ShortcutSettingsStore> shortcuts,
                                                 std::shared_ptr<ShortcutRecorder> recorder,
                                                 ImmediatePasteControl::Typing typing,
                                                 DesktopShortcuts desktopShortcuts, QWidget* parent)
    : PreferencesFormPage(text(Texts::title), parent),
      store_(std::move(store)),
      permissions_(std::move(permissions)),
      desktopShortcuts_(std::move(desktopShortcuts)) {
    menuSection_ = new HotKeyRecorderSection(ShortcutAction::menu, store_, shortcuts, recorder, std::nullopt, this);
    form()->addWidget(menuSection_);
    pasteSection_ =
        new HotKeyRecorderSection(ShortcutAction::pastePrevious, store_, shortcuts, recorder, std::nullopt, this);
    form()->addWidget(pasteSection_);

    desktopBinding_ = PreferencesStyle::makeLabel({}, this, 1.0, true);
    PreferencesStyle::makeSecondary(desktopBinding_);
    form()->addWidget(desktopBinding_);
    configurationRow_ = PreferencesStyle::makeRow(this);
    configurationLine_ = new QLineEdit(configurationRow_);
    // Read-only instead of disabled, so the user can still select the line and copy it by hand.
    configurationLine_->setReadOnly(true);
    configurationLine_->setAccessibleName(text(Texts::bindInSwayConfiguration));
    copyConfigurationLine_ = new QPushButton(text(Texts::copyLine), configurationRow_);
    copyConfigurationLine_->setAutoDefault(false);
    // The text is read at the press, so the copy matches the line as it stands then, even after a
    // new recording.
    connect(copyConfigurationLine_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(configurationLine_->text()); });
    PreferencesStyle::rowLayout(configurationRow_)->addWidget(configurationLine_, 1);
    PreferencesStyle::rowLayout(configurationRow_)->addWidget(copyConfigurationLine_);
    form()->addWidget(configurationRow_);
    configureInDesktop_ = addButton(text(Texts::configureInDesktop));
    connect(configureInDesktop_, &QPushButton::clicked, this, [this] {
        // configure is empty in a default DesktopShortcuts, and calling an empty std::function
        // throws std::bad_function_call.
        if (desktopShortcuts_.configure) desktopShortcuts_.configure();
    });
    immediatePaste_ = new ImmediatePasteControl(store_, typing, this);
    form()->addWidget(immediatePaste_);
    accessibilityRequired_ = PreferencesStyle::makeLabel(text(Texts::accessibilityRequired), this, 1.0, true);
    PreferencesStyle::makeSecondary(accessibilityRequired_);
    form()->addWidget(accessibilityRequired_);

    // Observing comes last because refresh uses the row pointers, which have no value until the
    // lines above assign them.
    observe(store_->immediatelyPasteFromGlobalMenu());
    observe(permissions_->isGranted());
    // The menu shortcut is followed here for the sway line, which spells out its keys.
    observe(store_->menuHotKey());
    if (desktopShortcuts_.binding) observe(*desktopShortcuts_.binding);
}

void ShortcutPreferencesPage::refresh() {
    const bool immediatePaste = store_->immediatelyPasteFromGlobalMenu().value();
    pasteSection_->setTitle(QString::fromStdString(title(ShortcutAction::pastePrevious, immediatePaste)));
    accessibilityRequired_->setVisible(immediatePaste && !permissions_->isGranted().value());
    showDesktopBinding();
}

void ShortcutPreferencesPage::showDesktopBinding() {
    using Method = DesktopShortcutBinding::Method;
    // Without an observable, a default binding takes its place. Its method is keyGrabs, so the
    // rows about the desktop stay hidden.
    const DesktopShortcutBinding binding =
        desktopShortcuts_.binding ? desktopShortcuts_.binding->value() : DesktopShortcutBinding{};
    // Has a value on sway without a portal, and even there swayBinding may return none. The row is
    // then hidden and the label falls back to the general text on desktop settings.
    const std::optional<std::string> swayLine =
        binding.method == Method::desktopSettings && binding.desktopIsSway
            ? DesktopShortcutTriggers::swayBinding(store_->menuHotKey().value(), "corvale menu")
            : std::nullopt;
    desktopBinding_->setVisible(binding.method != Method::keyGrabs);
    configurationRow_->setVisible(swayLine.has_value());
    configureInDesktop_->setVisible(binding.method == Method::portal && binding.portalCanConfigure);
    // keyGrabs takes neither branch: the label is hidden then, so an older text may stay in it.
    if (binding.method == Method::portal) {
        std::string bound;
        // Walks the actions and not boundTriggers, so an action the portal gave no keys is still
        // listed. With just the menu bound to Meta+Alt+M, its entry shows those keys and the one
        // for pastePrevious shows the noTrigger text, with "; " between them.
        for (const ShortcutAction action : allShortcutActions) {
            const auto trigger = binding.boundTriggers.find(action);
            if (!bound.empty()) bound += "; ";
            bound +=
                localized(Texts::boundTrigger,
                          {title(action, store_->immediatelyPasteFromGlobalMenu().value()),
                           trigger != binding.boundTriggers.end() ? trigger->second : localized(Texts::noTrigger)});
        }
        QString description = QString::fromStdString(localized(Texts::boundByPortal, {bound}));
        // Either this sentence or the configure button shows, never both, as the button needs
        // portalCanConfigure to be true.
        if (!binding.portalCanConfigure) description += QLatin1Char(' ') + text(Texts::changeInDesktopSettings);
        desktopBinding_->setText(description);
    } else if (binding.method == Method::desktopSettings) {
        desktopBinding_->setText(text(swayLine ? Texts::bindInSwayConfiguration : Texts::bindInDesktopSettings));
    }
    if (swayLine) configurationLine_->setText(QString::fromStdString(*swayLine));
}

}  // namespace corvale
