/*
 * Builds the rows of the page and keeps them in step with the settings store and the login item
 * state. Controls bound to a setting work both ways: a user's action writes the setting, and a
 * change made elsewhere updates the control. What depends on several values at once, above all the
 * login rows, is worked out afresh in `refresh` from the values observed at the end of the
 * constructor. The launch checkbox only writes its setting; the page itself asks `login_` for a
 * change only through the retry button.
 */
#include "Corvale/windows/GeneralPreferencesPage.h"

#include "Corvale/look/MenubarIconImage.h"
#include "Corvale/windows/ImmediatePasteControl.h"
#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"
#include "Corvale/windows/SettingBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace corvale {

namespace {

namespace Texts = GeneralPreferencesPageTexts;
using PreferencesStyle::text;
using Status = LoginItemState::Status;

constexpr int dotSize = 8;

QString dotStyle(GeneralPreferencesPage::DotColor color) {
    QString fill;
    switch (color) {
        case GeneralPreferencesPage::DotColor::grey:
            fill = QStringLiteral("palette(mid)");
            break;
        case GeneralPreferencesPage::DotColor::red:
            fill = QStringLiteral("#d73a32");
            break;
        case GeneralPreferencesPage::DotColor::orange:
            fill = QStringLiteral("#f29a1d");
            break;
    }
    // A radius of half the side, 4 px for a dot of 8, turns the square label into a circle.
    return QStringLiteral("background: %1; border-radius: %2px;").arg(fill).arg(dotSize / 2);
}

}  // namespace

GeneralPreferencesPage::GeneralPreferencesPage(std::shared_ptr<SettingsStore> store,
                                               std::shared_ptr<LoginItemState> login,
                                               std::function<void()> showPermissions,
                                               ImmediatePasteControl::Typing typing, Updates updates, QWidget* parent)
    : PreferencesFormPage(text(Texts::title), parent),
      store_(std::move(store)),
      login_(std::move(login)),
      showPermissions_(std::move(showPermissions)) {
    QWidget* iconRow = PreferencesStyle::makeRow(this);
    auto* iconLabel = PreferencesStyle::makeLabel(text(Texts::menubarIcon), iconRow);
    iconPicker_ = new QComboBox(iconRow);
    iconPicker_->setAccessibleName(iconLabel->text());
    // Items stand in the order of `allMenubarIcons`, which lets the handler below use the index
    // directly. Each carries its raw value as data, so the subscription finds an icon without
    // relying on its translated title.
    for (const MenubarIcon icon : allMenubarIcons)
        iconPicker_->addItem(menubarIconImage(icon).shape, QString::fromStdString(title(icon)),
                             QString::fromUtf8(rawValue(icon)));
    iconLabel->setBuddy(iconPicker_);
    PreferencesStyle::rowLayout(iconRow)->addWidget(iconLabel);
    PreferencesStyle::rowLayout(iconRow)->addStretch();
    PreferencesStyle::rowLayout(iconRow)->addWidget(iconPicker_);
    form()->addWidget(iconRow);
    connect(iconPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Qt reports -1 when nothing is selected, which must not reach the array.
        if (index < 0 || index >= static_cast<int>(allMenubarIcons.size())) return;
        const MenubarIcon chosen = allMenubarIcons[static_cast<std::size_t>(index)];
        if (chosen != store_->menubarIcon().value()) store_->menubarIcon().set(chosen);
    });
    bindings_.push_back(store_->menubarIcon().subscribe([this](MenubarIcon icon) {
        // Without the blocker, showing an icon that was set elsewhere would run the handler above
        // as if the user had chosen it.
        const QSignalBlocker blocker(iconPicker_);
        iconPicker_->setCurrentIndex(iconPicker_->findData(QString::fromUtf8(rawValue(icon))));
    }));

    standardMenus_ = new QCheckBox(text(Texts::standardMenus), this);
    form()->addWidget(standardMenus_);
    bindings_.push_back(bindCheckable(standardMenus_, store_->useStandardHistoryMenus()));
    contentTypes_ = new QCheckBox(text(Texts::contentTypes), this);
    form()->addWidget(contentTypes_);
    bindings_.push_back(bindCheckable(contentTypes_, store_->showContentTypes()));

    immediatePaste_ = new ImmediatePasteControl(store_, typing, this);
    form()->addWidget(immediatePaste_);
    pastePermissions_ = addButton(text(Texts::pastePermissions));
    connect(pastePermissions_, &QPushButton::clicked, this, [this] {
        // An empty function is accepted; the click then does nothing.
        if (showPermissions_) showPermissions_();
    });

    automaticUpdates_ = new QCheckBox(text(Texts::automaticallyCheckForUpdates), this);
    form()->addWidget(automaticUpdates_);
    bindings_.push_back(bindCheckable(automaticUpdates_, store_->automaticallyCheckForUpdates()));
    distributionUpdates_ = PreferencesStyle::makeLabel(text(Texts::updatesFromDistribution), this, 1.0, true);
    PreferencesStyle::makeSecondary(distributionUpdates_);
    form()->addWidget(distributionUpdates_);
    // Both widgets exist in either case and one is hidden, so neither accessor returns null. The
    // choice is made once, as `updates` is not kept.
    const bool byTheDistribution = updates == Updates::byTheDistribution;
    automaticUpdates_->setVisible(!byTheDistribution);
    distributionUpdates_->setVisible(byTheDistribution);
    launchAtLogin_ = new QCheckBox(text(Texts::launchAtLogin), this);
    form()->addWidget(launchAtLogin_);
    bindings_.push_back(bindCheckable(launchAtLogin_, store_->launchAtLogin()));

    loginStatusRow_ = PreferencesStyle::makeRow(this);
    loginStatusDot_ = new QLabel(loginStatusRow_);
    loginStatusDot_->setFixedSize(dotSize, dotSize);
    // Decoration: the text beside it says the same.
    loginStatusDot_->setAccessibleName(QString());
    loginStatusDot_->setAccessibleDescription(QString());
    loginStatus_ = PreferencesStyle::makeLabel({}, loginStatusRow_, PreferencesStyle::calloutScale, true);
    PreferencesStyle::rowLayout(loginStatusRow_)->addWidget(loginStatusDot_);
    PreferencesStyle::rowLayout(loginStatusRow_)->addWidget(loginStatus_, 1);
    form()->addWidget(loginStatusRow_);
    loginError_ = PreferencesStyle::makeLabel({}, this, PreferencesStyle::captionScale, true);
    PreferencesStyle::makeError(loginError_);
    form()->addWidget(loginError_);
    retryLogin_ = addButton(text(Texts::retryLogin));
    // Asks for what the setting says at the time of the click, not for the last state requested of
    // `login_`.
    connect(retryLogin_, &QPushButton::clicked, this, [this] { login_->setEnabled(store_->launchAtLogin().value()); });
    openLoginSettings_ = addButton(text(Texts::openLoginSettings));
    connect(openLoginSettings_, &QPushButton::clicked, this, [this] { login_->openSystemSettings(); });

    // These come last because `refresh` uses the widgets made above, so all of them must exist
    // before it can run.
    observe(store_->immediatelyPasteFromGlobalMenu());
    observe(store_->launchAtLogin());
    observe(login_->requested());
    observe(login_->status());
    observe(login_->isChanging());
    observe(login_->hasResolvedStatus());
    observe(login_->errorMessage());
}

// The first match wins, so the order matters. A running change goes before everything else, and an
// unread status is reported as such before its value is looked at. With "on" requested and a
// status of `disabled`, read and idle, the last line gives `pendingLoginEnabled`. A status of
// `requiresApproval` while "off" is requested also falls through, to `pendingLoginDisabled`.
QString GeneralPreferencesPage::loginStatusText(const LoginItemState& login) {
    if (!showsLoginStatus(login)) return {};
    if (login.isChanging().value()) return text(Texts::updatingLogin);
    if (!login.hasResolvedStatus().value()) return text(Texts::checkingLogin);
    if (login.status().value() == Status::notFound) return text(Texts::loginNotFound);
    if (login.status().value() == Status::requiresApproval && login.requested().value())
        return text(Texts::loginApprovalRequired);
    return text(login.requested().value() ? Texts::pendingLoginEnabled : Texts::pendingLoginDisabled);
}

bool GeneralPreferencesPage::showsLoginStatus(const LoginItemState& login) {
    // A match with the request counts only once the status is read and no change runs; until then
    // the row stays visible.
    return !(login.hasResolvedStatus().value() && !login.isChanging().value() && login.matchesRequest());
}

GeneralPreferencesPage::DotColor GeneralPreferencesPage::loginDotColor() const {
    // A change that runs before the first status is read already counts as activity, so the dot is
    // then orange or red, not grey.
    if (!login_->hasResolvedStatus().value() && !login_->isChanging().value()) return DotColor::grey;
    return login_->errorMessage().value() ? DotColor::red : DotColor::orange;
}

// Derives everything from the current values and remembers nothing, so it does not matter which
// value changed or how often this runs.
void GeneralPreferencesPage::refresh() {
    pastePermissions_->setVisible(store_->immediatelyPasteFromGlobalMenu().value());
    const LoginItemState& login = *login_;
    // Keeps the user from toggling the setting again while a change is still running.
    launchAtLogin_->setEnabled(!login.isChanging().value());
    loginStatusRow_->setVisible(showsLoginStatus(login));
    loginStatus_->setText(loginStatusText(login));
    loginStatusDot_->setStyleSheet(dotStyle(loginDotColor()));
    const std::optional<std::string>& error = login.errorMessage().value();
    loginError_->setVisible(error.has_value());
    loginError_->setText(error ? QString::fromStdString(*error) : QString());
    const bool resolved = login.hasResolvedStatus().value();
    const bool changing = login.isChanging().value();
    // Limited to a setting that is on: the approval is then what is missing, and asking again
    // would not give it. With the setting off, a retry stays possible.
    const bool awaitingApproval = login.status().value() == Status::requiresApproval && store_->launchAtLogin().value();
    // A setting that is on with a status of `disabled`, read and idle, passes all four conditions
    // and shows the button.
    retryLogin_->setVisible(resolved && !login.matchesRequest() && !changing && !awaitingApproval);
    // `requiresApproval` shows this button whatever the setting says, even where the retry button
    // is held back.
    openLoginSettings_->setVisible(login.status().value() == Status::requiresApproval || login.needsAttention());
}

}  // namespace corvale
