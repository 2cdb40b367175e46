#include "Corvale/shell/AppWindowPresenter.h"

#include "Corvale/windows/AboutView.h"
#include "Corvale/windows/HistoryCleanupView.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <QWidget>

namespace corvale {

namespace {

constexpr LocalizedText historyTitleText{"AppWindowPresenterIntl", "historyTitle", "Clipboard History",
                                         "AppWindowPresenter: historyTitle."};
constexpr LocalizedText preferencesTitleText{"AppWindowPresenterIntl", "preferencesTitle", "Corvale Preferences",
                                             "AppWindowPresenter: preferencesTitle."};
constexpr LocalizedText aboutTitleText{"AppWindowPresenterIntl", "aboutTitle", "About Corvale",
                                       "AppWindowPresenter: aboutTitle."};
const LocalizedTextTable texts{&historyTitleText, &preferencesTitleText, &aboutTitleText};

QString title(const LocalizedText& text) { return QString::fromStdString(localized(text)); }

}  // namespace

std::shared_ptr<AppWindowPresenter> AppWindowPresenter::make(
    std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
    std::shared_ptr<PastePermissionStore> permissions, std::shared_ptr<ShortcutSettingsStore> shortcuts,
    std::shared_ptr<BackgroundHistoryStore> history, std::shared_ptr<LoginItemState> login,
    std::shared_ptr<FittedWindowLayout> preferencesLayout, std::shared_ptr<AppRestartService> restartService) {
    return std::shared_ptr<AppWindowPresenter>(new AppWindowPresenter(
        std::move(mainQueue), std::move(settings), std::move(permissions), std::move(shortcuts), std::move(history),
        std::move(login), std::move(preferencesLayout), std::move(restartService)));
}

AppWindowPresenter::AppWindowPresenter(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
                                       std::shared_ptr<PastePermissionStore> permissions,
                                       std::shared_ptr<ShortcutSettingsStore> shortcuts,
                                       std::shared_ptr<BackgroundHistoryStore> history,
                                       std::shared_ptr<LoginItemState> login,
                                       std::shared_ptr<FittedWindowLayout> preferencesLayout,
                                       std::shared_ptr<AppRestartService> restartService)
    : mainQueue_(std::move(mainQueue)),
      settings_(std::move(settings)),
      permissions_(std::move(permissions)),
      shortcuts_(std::move(shortcuts)),
      history_(std::move(history)),
      login_(std::move(login)),
      preferencesLayout_(std::move(preferencesLayout)),
      restartService_(std::move(restartService)) {}

void AppWindowPresenter::openHistory() {
    history_->purgeExpired();
    if (!historyWindow_) {
        historyWindow_ = HostedWindowController::make(mainQueue_, title(historyTitleText),
                                                      AppWindowDefaults::historySize, true, false, nullptr,
                                                      std::make_unique<HistoryCleanupView>(history_, restartService_));
        historyWindow_->setMinimumContentSize(AppWindowDefaults::historyMinimumSize);
    }
    historyWindow_->present();
}

void AppWindowPresenter::openPreferences() {
    if (!preferencesWindow_) {
        preferencesWindow_ =
            HostedWindowController::make(mainQueue_, title(preferencesTitleText), AppWindowDefaults::preferencesSize,
                                         false, true, preferencesLayout_, std::make_unique<QWidget>());
        preferencesWindow_->setOnClose(weakCallback(weak_from_this(), &AppWindowPresenter::preferencesWindowWillClose));
    }
    settings_->preferencesWindowOpen().set(true);
    permissions_->refresh();
    login_->refresh();
    preferencesWindow_->present();
}

void AppWindowPresenter::preferencesWindowWillClose() {
    shortcuts_->cancelRecording();
    settings_->preferencesWindowOpen().set(false);
}

void AppWindowPresenter::showAbout() {
    if (!aboutWindow_) {
        aboutWindow_ = HostedWindowController::make(mainQueue_, title(aboutTitleText), AppWindowDefaults::aboutSize,
                                                    false, false, nullptr, std::make_unique<AboutView>());
    }
    aboutWindow_->present();
}

}  // namespace corvale
