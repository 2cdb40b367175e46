/*
 * Builds the object graph behind a preferences window over one manually run queue, and takes it
 * apart again in an order that lets late work finish. The constructor makes the stores first, then
 * the recorder that needs them; `makeView` hands the same objects to a view. Work posted to
 * `queue` moves only when something here or in a test runs it.
 */
#include "tests/support/qt/PreferencesParts.h"

#include <QVBoxLayout>

namespace corvale::testing {

PreferencesParts::PreferencesParts() {
    parts.emplace(queue, queue->taskRunners());
    settings = parts->makeSettings();
    permissions = parts->makePermissions();
    shortcuts = ShortcutSettingsStore::make(
        settings, parts->makeHotKeys(), true, [] {}, [] {});
    shortcuts->start();
    queue->runUntilIdle();  // the desktop's answers
    history = parts->makeStore({});
    login = parts->makeLogin(settings->launchAtLogin().value());
    // The launch function keeps its completion in a shared slot captured by value, so it does not
    // depend on this object's address; `finishRestart` calls it from there.
    restart = AppRestartService::make(
        queue, {.launch = [pending = pendingLaunch_](
                              AppRestartService::LaunchCompletion completion) { *pending = std::move(completion); },
                .cancelLaunch = [] {},
                .armRelaunch = [] { return Result<void>(); }});
    keys->attach(window.get());
    recorder = ShortcutRecorder::make(shortcuts, keys->addMonitor(), keys->observeFocusLoss());
    new QVBoxLayout(window.get());
    window->layout()->setContentsMargins(0, 0, 0, 0);
}

PreferencesParts::~PreferencesParts() {
    // Deleting the window also deletes the views laid out in it, while the objects they were given
    // still exist.
    window.reset();
    recorder.reset();
    queue->runUntilIdle();
    shortcuts->stop();
    queue->runUntilIdle();
    history.reset();
    login.reset();
    parts.reset();
}

SettingsView* PreferencesParts::makeView() {
    auto* view = new SettingsView(SettingsView::Dependencies{
        .store = settings,
        .permissions = permissions,
        .shortcuts = shortcuts,
        .recorder = recorder,
        .restartService = restart,
        .history = history,
        .historyCommands = history,
        .login = login,
        .openHistory = [this] { ++historyOpenings; },
        .onContentHeightChange = [this](double height) { heights.push_back(height); },
        .navigation = navigation,
        .windowLayout = layout,
        .applications = applications,
        .desktop = desktop,
        .desktopShortcuts = {},
    });
    // The layout makes `window` the view's parent and so its owner; callers must not delete the
    // returned pointer.
    window->layout()->addWidget(view);
    return view;
}

void PreferencesParts::resolveLogin() {
    login->refresh();
    queue->runUntilIdle();
}

void PreferencesParts::finishRestart(const std::string& message) {
    // The slot is empty until a restart has launched, and then only the queue runs.
    if (*pendingLaunch_) (*pendingLaunch_)(fail(corvaleError("Corvale.Restart", message)));
    queue->runUntilIdle();
}

}  // namespace corvale::testing
