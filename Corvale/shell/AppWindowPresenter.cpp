/*
 * Builds the history, preferences and About windows inside their open methods on the first request
 * and presents the same window again after that. The constructor keeps the shared stores and joins
 * a key monitor to the shortcut recorder; the window contents receive those same stores when they
 * are built. The preferences window also reports back: its close, its content height and its
 * request for the history window arrive through callbacks. These hold the presenter weakly,
 * because the presenter owns the windows that keep them.
 */
#include "Corvale/shell/AppWindowPresenter.h"

#include "Corvale/windows/AboutView.h"
#include "Corvale/windows/HistoryCleanupView.h"
#include "Corvale/windows/SettingsView.h"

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
    std::shared_ptr<AppRestartService> restartService, std::shared_ptr<PublishedHistory> history,
    std::shared_ptr<HistoryCommands> historyCommands, std::shared_ptr<LoginItemState> login,
    std::shared_ptr<FittedWindowLayout> preferencesLayout, std::shared_ptr<PreferencesNavigation> preferencesNavigation,
    std::shared_ptr<DesktopEntryCatalog> applications, DesktopAbilities desktop, DesktopShortcuts desktopShortcuts) {
    // The constructor is private, so std::make_shared cannot call it. The object must be owned by
    // a shared_ptr, since weak_from_this would otherwise be empty and the window callbacks would
    // have no presenter to reach.
    return std::shared_ptr<AppWindowPresenter>(
        new AppWindowPresenter(std::move(mainQueue), std::move(settings), std::move(permissions), std::move(shortcuts),
                               std::move(restartService), std::move(history), std::move(historyCommands),
                               std::move(login), std::move(preferencesLayout), std::move(preferencesNavigation),
                               std::move(applications), desktop, std::move(desktopShortcuts)));
}

// Members are initialised in the order the header declares them, so shortcuts_ and
// preferencesKeys_ must stay declared before recorder_, which is built from both. It reads
// shortcuts_ because the parameter has been moved from by then.
AppWindowPresenter::AppWindowPresenter(
    std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
    std::shared_ptr<PastePermissionStore> permissions, std::shared_ptr<ShortcutSettingsStore> shortcuts,
    std::shared_ptr<AppRestartService> restartService, std::shared_ptr<PublishedHistory> history,
    std::shared_ptr<HistoryCommands> historyCommands, std::shared_ptr<LoginItemState> login,
    std::shared_ptr<FittedWindowLayout> preferencesLayout, std::shared_ptr<PreferencesNavigation> preferencesNavigation,
    std::shared_ptr<DesktopEntryCatalog> applications, DesktopAbilities desktop, DesktopShortcuts desktopShortcuts)
    : mainQueue_(std::move(mainQueue)),
      settings_(std::move(settings)),
      permissions_(std::move(permissions)),
      shortcuts_(std::move(shortcuts)),
      preferencesKeys_(WindowKeyMonitor::make()),
      recorder_(
          ShortcutRecorder::make(shortcuts_, preferencesKeys_->addMonitor(), preferencesKeys_->observeFocusLoss())),
      restartService_(std::move(restartService)),
      history_(std::move(history)),
      historyCommands_(std::move(historyCommands)),
      login_(std::move(login)),
      preferencesLayout_(std::move(preferencesLayout)),
      preferencesNavigation_(std::move(preferencesNavigation)),
      applications_(std::move(applications)),
      desktop_(desktop),
      desktopShortcuts_(std::move(desktopShortcuts)) {}

void AppWindowPresenter::openHistory() {
    // Runs on every request, because a window kept from earlier could otherwise come back with
    // entries that expired while it was hidden.
    historyCommands_->purgeExpired();
    if (!historyWindow_) {
        // Resizable and not fitted to its content, hence no layout object: it starts at 1060 by
        // 520 and can be shrunk to 900 by 360.
        historyWindow_ = HostedWindowController::make(
            mainQueue_, title(historyTitleText), AppWindowDefaults::historySize, true, false, nullptr,
            std::make_unique<HistoryCleanupView>(history_, historyCommands_, restartService_));
        historyWindow_->setMinimumContentSize(AppWindowDefaults::historyMinimumSize);
    }
    historyWindow_->present();
}

void AppWindowPresenter::openPreferences(std::optional<PreferencesNavigation::Tab> tab) {
    // Set before the window is built, so that a new view starts with the requested tab already
    // selected.
    if (tab) preferencesNavigation_->selectedTab().set(*tab);
    if (!preferencesWindow_) {
        preferencesWindow_ =
            HostedWindowController::make(mainQueue_, title(preferencesTitleText), AppWindowDefaults::preferencesSize,
                                         false, true, preferencesLayout_, makePreferencesContent());
        preferencesWindow_->setOnClose(weakCallback(weak_from_this(), &AppWindowPresenter::preferencesWindowWillClose));
        // The recorder was given this monitor in the constructor, when no window existed;
        // attaching it here connects the two.
        preferencesKeys_->attach(&preferencesWindow_->window());
    }
    // Stays outside the block above: closing sets this to false, so a reopened window has to set
    // it again.
    settings_->preferencesWindowOpen().set(true);
    permissions_->refresh();
    login_->refresh();
    preferencesWindow_->present();
}

// Runs while the arguments of HostedWindowController::make are evaluated, so preferencesWindow_ is
// still null during the view's construction.
std::unique_ptr<QWidget> AppWindowPresenter::makePreferencesContent() {
    const std::weak_ptr<AppWindowPresenter> weak = weak_from_this();
    return std::make_unique<SettingsView>(SettingsView::Dependencies{
        .store = settings_,
        .permissions = permissions_,
        .shortcuts = shortcuts_,
        .recorder = recorder_,
        .restartService = restartService_,
        .history = history_,
        .historyCommands = historyCommands_,
        .login = login_,
        .openHistory = weakCallback(weak, &AppWindowPresenter::openHistory),
        .onContentHeightChange = weakCallback(weak,
                                              [](AppWindowPresenter& self, double height) {
                                                  // A height reported during construction is dropped
                                                  // here; the first presentation waits a few layout
                                                  // passes for a later one.
                                                  if (self.preferencesWindow_)
                                                      self.preferencesWindow_->fitContentHeight(height);
                                              }),
        .navigation = preferencesNavigation_,
        .windowLayout = preferencesLayout_,
        .applications = applications_,
        .desktop = desktop_,
        .desktopShortcuts = desktopShortcuts_,
    });
}

// The view survives a close, so a recording has to be cancelled explicitly or it would stay active
// behind a hidden window.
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
