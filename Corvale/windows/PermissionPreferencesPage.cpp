/*
 * Shows whether the application may paste for the user and offers the actions that fit the
 * situation. The constructor builds all rows once and registers five values with observe();
 * refresh() then derives every text, visibility and enabled state from the current values, so
 * nothing has to be remembered between two runs. The buttons do not alter the page themselves.
 * They call the permission store, the restart service or the callback given by the owner, and
 * refresh() reads what has changed. A desktop with a Wayland virtual keyboard takes a shorter
 * branch of its own.
 */
#include "Corvale/windows/PermissionPreferencesPage.h"

#include "Corvale/windows/PreferencesHelpButton.h"
#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace corvale {

namespace {

namespace Texts = PermissionPreferencesPageTexts;
using PreferencesStyle::text;

QPushButton* rowButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    // Inside a dialog, push buttons are auto-default, so Return pressed elsewhere could trigger a
    // restart or a permission request.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

PermissionPreferencesPage::PermissionPreferencesPage(std::shared_ptr<SettingsStore> store,
                                                     std::shared_ptr<PastePermissionStore> permissions,
                                                     std::shared_ptr<AppRestartService> restartService,
                                                     std::shared_ptr<ShortcutRecorder> recorder,
                                                     std::function<void()> showGeneral,
                                                     DesktopAbilities::Keystrokes keystrokes, QWidget* parent)
    : PreferencesFormPage(text(Texts::title), parent),
      store_(std::move(store)),
      permissions_(std::move(permissions)),
      restartService_(std::move(restartService)),
      recorder_(std::move(recorder)),
      showGeneral_(std::move(showGeneral)),
      keystrokes_(keystrokes) {
    QWidget* statusRow = PreferencesStyle::makeRow(this);
    // Created without text, like the help beside it and the restart button further down, because
    // their wording depends on the state and is set in refresh().
    status_ = PreferencesStyle::makeLabel({}, statusRow, 1.0, true);
    statusHelp_ = new PreferencesHelpButton(text(Texts::title), {}, statusRow);
    PreferencesStyle::rowLayout(statusRow)->addWidget(status_, 1);
    PreferencesStyle::rowLayout(statusRow)->addWidget(statusHelp_);
    form()->addWidget(statusRow);

    configurePaste_ = addButton(text(Texts::configurePaste));
    // The callback may be empty, and calling an empty std::function throws; without one the click
    // does nothing.
    connect(configurePaste_, &QPushButton::clicked, this, [this] {
        if (showGeneral_) showGeneral_();
    });
    requestPermissions_ = addButton(text(Texts::requestPermissions));
    connect(requestPermissions_, &QPushButton::clicked, this, [this] { permissions_->requestPermissions(); });

    restartRow_ = PreferencesStyle::makeRow(this);
    restart_ = rowButton({}, restartRow_);
    // A shortcut recording in progress is ended first, so that it is not still running when the
    // restart begins.
    connect(restart_, &QPushButton::clicked, this, [this] {
        recorder_->cancel();
        restartService_->restart();
    });
    auto* restartHelp = new PreferencesHelpButton(text(Texts::restart),
                                                  {PreferencesHelpItem::paragraph(text(Texts::restartHelp)),
                                                   PreferencesHelpItem::paragraph(text(Texts::troubleshootingHelp))},
                                                  restartRow_);
    checkAgain_ = rowButton(text(Texts::checkAgain), restartRow_);
    connect(checkAgain_, &QPushButton::clicked, this, [this] { permissions_->refresh(); });
    PreferencesStyle::rowLayout(restartRow_)->addWidget(restart_);
    PreferencesStyle::rowLayout(restartRow_)->addWidget(restartHelp);
    PreferencesStyle::rowLayout(restartRow_)->addWidget(checkAgain_);
    PreferencesStyle::rowLayout(restartRow_)->addStretch();
    form()->addWidget(restartRow_);
    showInFileManager_ = addButton(text(Texts::showInFinder));
    connect(showInFileManager_, &QPushButton::clicked, this, [this] { revealApplication(); });

    restartError_ = PreferencesStyle::makeLabel({}, this, PreferencesStyle::captionScale, true);
    PreferencesStyle::makeError(restartError_);
    form()->addWidget(restartError_);

    // Comes last because refresh() touches all the widgets above, and a report arriving earlier
    // would meet pointers not yet set. The values are read through the members, as the parameters
    // have been moved from.
    observe(store_->immediatelyPasteFromGlobalMenu());
    observe(permissions_->isGranted());
    observe(permissions_->restartSuggested());
    observe(restartService_->phase());
    observe(restartService_->errorMessage());
}

void PermissionPreferencesPage::refresh() {
    const bool granted = permissions_->isGranted().value();
    const bool immediatePaste = store_->immediatelyPasteFromGlobalMenu().value();
    const bool restarting = restartService_->isRestarting();
    if (keystrokes_ == DesktopAbilities::Keystrokes::waylandVirtualKeyboard) {
        status_->setText(granted ? text(Texts::accessGranted) : text(Texts::typingUnavailable));
        statusHelp_->setContent({PreferencesHelpItem::paragraph(text(Texts::waylandPermissionHelp))});
        // Offered only when typing already works and the setting is off. The general branch below
        // shows it whenever the setting is off, granted or not.
        configurePaste_->setVisible(granted && !immediatePaste);
        // The casts give all elements the same type, which the braced list of this loop needs.
        for (QWidget* nothingToDo : {static_cast<QWidget*>(requestPermissions_), restartRow_,
                                     static_cast<QWidget*>(showInFileManager_), static_cast<QWidget*>(restartError_)})
            nothingToDo->setVisible(false);
        return;
    }
    // A missing permission matters only while immediate paste is on. With the setting off and
    // nothing granted, the page says that access is not needed and offers just the way to the
    // setting.
    const bool missing = !granted && immediatePaste;

    status_->setText(granted ? text(Texts::accessGranted)
                             : text(immediatePaste ? Texts::accessNeeded : Texts::accessNotNeeded));
    if (granted) {
        statusHelp_->setContent({PreferencesHelpItem::paragraph(text(Texts::permissionHelp))});
    } else if (immediatePaste) {
        statusHelp_->setContent({PreferencesHelpItem::paragraph(text(Texts::permissionHelp)),
                                 PreferencesHelpItem::paragraph(text(Texts::systemSettingsHelp))});
    } else {
        statusHelp_->setContent({PreferencesHelpItem::paragraph(text(Texts::immediatePasteOff))});
    }

    configurePaste_->setVisible(!immediatePaste);
    requestPermissions_->setVisible(missing);
    requestPermissions_->setEnabled(!restarting);
    // The suggestion counts only while the permission is missing, so one left over after the grant
    // shows no restart row.
    const bool offerRestart = missing && permissions_->restartSuggested().value();
    restartRow_->setVisible(offerRestart);
    showInFileManager_->setVisible(offerRestart);
    restart_->setText(text(restarting ? Texts::restarting : Texts::restart));
    // All three actions are locked during a restart, which keeps a second click from starting
    // another one.
    restart_->setEnabled(!restarting);
    checkAgain_->setEnabled(!restarting);
    const std::optional<std::string>& error = restartService_->errorMessage().value();
    // Does not depend on the restart row: an error stays readable even if a restart is no longer
    // suggested.
    restartError_->setVisible(missing && error.has_value());
    restartError_->setText(error ? QString::fromStdString(*error) : QString());
}

// Asks the desktop's file manager over D-Bus to show the program file selected in its folder.
void PermissionPreferencesPage::revealApplication() {
    const QString program = QCoreApplication::applicationFilePath();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems expects URIs and not plain paths, followed by a startup ID.
    call << QStringList{QUrl::fromLocalFile(program).toString()} << QString();
    // The call is asynchronous, so a slow file manager does not freeze the page. The watcher
    // belongs to the page and goes with it if the answer comes too late; `program` is captured by
    // value because this method has returned by then.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [program](QDBusPendingCallWatcher* finished) {
        // Without a file manager that selects items, its folder is the next best thing.
        if (finished->isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(program).absolutePath()));
        // Deleted later and not at once, as the watcher is still emitting the signal that led
        // here.
        finished->deleteLater();
    });
}

}  // namespace corvale
