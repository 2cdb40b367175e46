/*
 * Builds the application's services, connects them and carries them through start, stop, restart
 * and quitting. make creates the objects the others depend on; the rest are made by their
 * accessors on first use, and an accessor calls those of its dependencies, so asking for one
 * service can bring several into being. start goes through them in a fixed order, while stop and
 * suspendForTermination look at the members directly and so make nothing new on the way out.
 * Callbacks handed to the services hold the coordinator weakly. Quitting runs from
 * prepareTermination through a flush of the history to finishTermination, which reports the
 * verdict.
 */
#include "Corvale/shell/AppCoordinator.h"

#include "CorvaleCore/platform/ClipboardBackend.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale {

namespace {

constexpr LocalizedText unsavedHistoryText{"AppCoordinatorIntl", "unsavedHistory",
                                           "Corvale could not save the clipboard history, so it does not restart.",
                                           "AppCoordinator: unsavedHistory."};
const LocalizedTextTable texts{&unsavedHistoryText};

/// The error domain of the application's own failures.
constexpr std::string_view applicationErrorDomain = "Corvale";

}  // namespace

// The accessors use these eager objects without a null check, so the coordinator is returned only
// once all are set. If the clipboard monitor cannot be made, its error is returned and the
// half-built coordinator is released.
Result<std::shared_ptr<AppCoordinator>> AppCoordinator::make(std::shared_ptr<MainQueue> mainQueue,
                                                             Factories factories) {
    auto coordinator = std::shared_ptr<AppCoordinator>(new AppCoordinator(std::move(mainQueue), std::move(factories)));
    // The eager objects, in declaration order.
    coordinator->settings_ = coordinator->factories_.settings();
    auto monitor = coordinator->factories_.clipboardMonitor(AppCoordinatorDefaults::clipboardPollInterval);
    if (!monitor) return fail(std::move(monitor.error()));
    coordinator->clipboardMonitor_ = std::move(*monitor);
    coordinator->permissions_ = coordinator->factories_.permissions();
    coordinator->hotKeys_ = coordinator->factories_.hotKeys();
    coordinator->relaunchHelper_ = coordinator->factories_.relaunchHelper();
    return coordinator;
}

// Only stores its arguments. The eager objects are made in make, which can return an error where a
// constructor cannot.
AppCoordinator::AppCoordinator(std::shared_ptr<MainQueue> mainQueue, Factories factories)
    : mainQueue_(std::move(mainQueue)), factories_(std::move(factories)) {}

// The settings are read once, at first use; a later change does not alter the configuration built
// here.
const std::shared_ptr<BackgroundHistoryStore>& AppCoordinator::store() {
    if (!store_) {
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.maxItems = settings_->maxHistoryItems().value();
        configuration.store.persistSensitiveContent = settings_->persistSensitiveContent().value();
        configuration.store.maxStorageBytes = SettingsStore::storageBytes(settings_->maxHistoryStorageMB().value());
        configuration.store.cacheSourceFiles = settings_->cacheSourceFiles().value();
        // With the limit off, retentionDays keeps the configuration's own default.
        if (settings_->historyAgeLimitEnabled().value())
            configuration.store.retentionDays = settings_->maxHistoryAgeDays().value();
        configuration.initialClipboard = std::string(clipboardMonitor_->pasteboard()->name());
        configuration.drainTimeout = AppCoordinatorDefaults::historyDrainTimeout;
        store_ = factories_.store(std::move(configuration));
    }
    return store_;
}

const std::shared_ptr<LoginItemState>& AppCoordinator::login() {
    if (!login_) login_ = factories_.login(settings_->launchAtLogin().value());
    return login_;
}

const std::shared_ptr<UpdateChecking>& AppCoordinator::updates() {
    // The flag, not the pointer, records that the factory was asked, so a factory that returns
    // null is not asked again. The result is null too when there is no factory, and callers have
    // to check.
    if (!std::exchange(updatesMade_, true) && factories_.components.updates)
        updates_ = factories_.components.updates(settings_);
    return updates_;
}

const std::shared_ptr<ShortcutSettingsStore>& AppCoordinator::shortcuts() {
    if (!shortcuts_) {
        // Pasting needs the permission only when items are pasted immediately. With that setting
        // on and no permission this is false || false, so the shortcut starts disabled; with the
        // setting off it is true whatever the permission.
        const bool pasteEnabled =
            !settings_->immediatelyPasteFromGlobalMenu().value() || permissions_->isGranted().value();
        const std::weak_ptr<AppCoordinator> weak = weak_from_this();
        shortcuts_ = ShortcutSettingsStore::make(settings_, hotKeys_, pasteEnabled,
                                                 weakCallback(weak,
                                                              [](AppCoordinator& self) {
                                                                  // Reads the member rather than the accessor: a press
                                                                  // before the status item exists does nothing instead
                                                                  // of making it.
                                                                  if (self.statusItem_)
                                                                      self.statusItem_->showQuickMenu();
                                                              }),
                                                 weakCallback(weak, [](AppCoordinator& self) {
                                                     // Goes through the accessor, so the first press may
                                                     // make the restore controller; it is null where the
                                                     // application has none.
                                                     if (const auto& controller = self.restoreController())
                                                         controller->pastePreviousItem();
                                                 }));
    }
    return shortcuts_;
}

const std::shared_ptr<AppRestartService>& AppCoordinator::restart() {
    if (!restart_) restart_ = AppRestartService::make(mainQueue_, restartOperations());
    return restart_;
}

// The coordinator owns the restart service, so a strong pointer captured in these operations would
// keep the coordinator alive through its own member.
AppRestartService::Operations AppCoordinator::restartOperations() {
    const std::weak_ptr<AppCoordinator> weak = weak_from_this();
    AppRestartService::Operations operations;
    // The preferences need no flush here: their queue saves them soon after each change, and at the
    // latest when the process ends, before the relauncher (which waits for that) starts the next one.
    operations.prepare = weakCallback(weak, [](AppCoordinator& self) { self.suspendForTermination(); });
    // Undoes prepare. A started coordinator still has isStarted_ set, so start() would return at
    // once; the two parts that were suspended are therefore started by hand. One that never
    // started goes through the full start.
    operations.recover = weakCallback(weak, [](AppCoordinator& self) {
        if (self.isStarted_) {
            self.clipboardMonitor_->start();
            self.shortcuts()->start();
        } else {
            self.start();
        }
    });
    // Saves the history first and schedules the relaunch only when that succeeded, so a failed
    // save ends in an error and not in a restart that loses entries.
    operations.launch = [weak](AppRestartService::LaunchCompletion completion) {
        auto self = weak.lock();
        if (!self) return;
        self->store()->flush([weak, completion = std::move(completion)](bool saved) {
            // Locked anew, since the flush answers later and the coordinator may be gone by then.
            auto self = weak.lock();
            if (!self) return;
            if (!saved) {
                completion(fail(corvaleError(applicationErrorDomain, localized(unsavedHistoryText))));
                return;
            }
            self->relaunchHelper_->schedule(completion);
        });
    };
    operations.cancelLaunch = weakCallback(weak, [](AppCoordinator& self) { self.relaunchHelper_->cancel(); });
    // The return type is spelled out because the empty braces, which stand for success, give the
    // compiler nothing to deduce it from.
    operations.armRelaunch = [weak]() -> Result<void> {
        auto self = weak.lock();
        if (!self) return {};
        return self->relaunchHelper_->arm();
    };
    operations.terminate = factories_.requestTermination;
    return operations;
}

const std::shared_ptr<RestoreControlling>& AppCoordinator::restoreController() {
    // Set before the parts are evaluated, so the factory is asked at most once, even when it
    // returns null.
    if (!std::exchange(restoreControllerMade_, true) && factories_.components.restoreController) {
        restoreController_ = factories_.components.restoreController(RestoreControllerParts{
            .store = store(),
            .settings = settings_,
            .permissions = permissions_,
            .canRestore =
                [weak = weak_from_this()] {
                    // Evaluated at each call, not when the controller is made, so it follows
                    // start, stop and a restart in progress. Before start the restart service is
                    // not even asked.
                    auto self = weak.lock();
                    return self && self->isStarted_ && self->restart()->acceptsUserActions();
                },
        });
    }
    return restoreController_;
}

const std::shared_ptr<AppWindowPresenter>& AppCoordinator::windows() {
    if (!windows_) {
        // Each dependency is made in its own statement to fix the order. The references stay valid
        // while later accessors run, as they refer to members of the coordinator.
        const auto& shortcutStore = shortcuts();
        const auto& restartService = restart();
        const auto& history = store();
        const auto& loginItem = login();
        // The history fills two parameters, one for each role it plays for the windows. A missing
        // factory is replaced by the desktop entry catalog or by default values.
        windows_ = AppWindowPresenter::make(
            mainQueue_, settings_, permissions_, shortcutStore, restartService, history, history, loginItem,
            FittedWindowLayout::make(AppWindowDefaults::preferencesMaximumContentHeight), PreferencesNavigation::make(),
            factories_.applications ? factories_.applications() : std::make_shared<DesktopEntryCatalog>(),
            factories_.desktopAbilities ? factories_.desktopAbilities() : DesktopAbilities{},
            factories_.desktopShortcuts ? factories_.desktopShortcuts() : DesktopShortcuts{});
    }
    return windows_;
}

const std::shared_ptr<AppRuntimeBindings>& AppCoordinator::runtime() {
    if (!runtime_) {
        // One after the other: the order in which arguments are evaluated is not fixed.
        const auto& history = store();
        const auto& loginItem = login();
        const auto& shortcutStore = shortcuts();
        runtime_ = AppRuntimeBindings::make(mainQueue_, settings_, permissions_, {history, history, history}, loginItem,
                                            shortcutStore, clipboardMonitor_, factories_.observeActivation);
    }
    return runtime_;
}

// Brings the history, the login item and the shortcut store into being. The dependency must stay
// one way: none of those accessors may ask for the health monitor in turn.
const std::shared_ptr<AppHealthMonitor>& AppCoordinator::health() {
    if (!health_) {
        const auto& history = store();
        const auto& loginItem = login();
        const auto& shortcutStore = shortcuts();
        health_ = AppHealthMonitor::make(mainQueue_, settings_, permissions_, history, loginItem, shortcutStore,
                                         clipboardMonitor_, clipboardBackend().isWaylandWithoutDataControl);
    }
    return health_;
}

const std::shared_ptr<StatusItemControlling>& AppCoordinator::statusItem() {
    // The parts make the history, then the health monitor, then the update checker, all before the
    // factory runs. While that happens the flag is already set, so a nested call would get a null
    // pointer.
    if (!std::exchange(statusItemMade_, true) && factories_.components.statusItem) {
        // Designated initialisers are evaluated in order.
        statusItem_ = factories_.components.statusItem(StatusItemParts{
            .settings = settings_,
            .permissions = permissions_,
            .store = store(),
            .health = health(),
            .updates = updates(),
            .quit = factories_.requestTermination,
        });
    }
    return statusItem_;
}

const std::shared_ptr<HistoryAccess>& AppCoordinator::historyAccess() {
    if (!historyAccess_) {
        // One after the other: designated initialisers are evaluated in order.
        const std::weak_ptr<AppCoordinator> weak = weak_from_this();
        // One object serves as history, commands and items below.
        const auto& history = store();
        historyAccess_ = HistoryAccess::make({
            .mainQueue = mainQueue_,
            .history = history,
            .commands = history,
            .items = history,
            .restorer = restoreController(),
            .settings = settings_,
            .pasteboard = clipboardMonitor_->pasteboard(),
            .showQuickMenu = statusItem() ? weakCallback(weak,
                                                         [](AppCoordinator& self) {
                                                             // The member needs no null check, because this
                                                             // callback is built only when statusItem() returned
                                                             // an item; otherwise an empty function is passed.
                                                             // Before start and after stop the request is
                                                             // ignored.
                                                             if (self.isStarted_) self.statusItem_->showQuickMenu();
                                                         })
                                          : std::function<void()>(),
            .showHistory = weakCallback(weak, [](AppCoordinator& self) { self.openHistory(); }),
            .showPreferences = weakCallback(weak, [](AppCoordinator& self) { self.openPreferences(); }),
        });
    }
    return historyAccess_;
}

void AppCoordinator::start() {
    if (isStarted_) return;
    // Set before anything is started, so a second call returns at once and callbacks that check
    // the flag already see a started coordinator.
    isStarted_ = true;
    // Comes before the shortcut store is made, which reads the permission to decide whether the
    // paste shortcut is enabled.
    permissions_->refresh();
    // Made here; the permission observation of the runtime bindings sets whether the paste shortcut
    // works before the shortcuts are registered.
    (void)shortcuts();
    if (const auto& checker = updates()) checker->start();
    // Makes the history, which begins loading on its worker queue, and the login item.
    health()->start();
    if (const auto& item = statusItem()) item->start(weak_from_this());
    runtime()->start();
    if (const auto& controller = restoreController()) controller->start();
    shortcuts()->start();
    login()->refresh();
    // Reopens the window when it was open at the last stop or suspension, as
    // rememberPreferencesWindow stored it.
    if (settings_->preferencesWindowOpen().value()) windows()->openPreferences();
    AppLogger::core().info("Corvale started");
}

// Parts that were never made are skipped. Clearing the flag first makes a second call harmless and
// turns restoring off while the parts are stopping.
void AppCoordinator::stop() {
    if (!isStarted_) return;
    isStarted_ = false;
    rememberPreferencesWindow();
    if (restoreController_) restoreController_->stop();
    if (runtime_) runtime_->stop();
    if (shortcuts_) shortcuts_->stop();
    if (statusItem_) statusItem_->stop();
    if (health_) health_->stopObserving();
    if (updates_) updates_->stop();
    AppLogger::core().info("Corvale stopped");
}

// Shared by restarting and quitting. It leaves isStarted_ alone, which is how recover later tells
// a suspended coordinator from one that never started.
void AppCoordinator::suspendForTermination() {
    rememberPreferencesWindow();
    if (restoreController_) restoreController_->cancelPending();
    clipboardMonitor_->stop();
    if (shortcuts_) shortcuts_->stop();
}

void AppCoordinator::rememberPreferencesWindow() {
    // Without a window there is no state to record, and the stored value stays. Quitting before
    // start thus does not turn a remembered true into false.
    if (!windows_ || !windows_->preferencesWindow()) return;
    settings_->preferencesWindowOpen().set(windows_->preferencesWindow()->isOpen());
}

// The completion receives true when the application may quit. The question is put only if saving
// fails.
void AppCoordinator::prepareTermination(std::function<void(bool approved)> completion,
                                        UnsavedHistoryQuestion question) {
    restart()->beginTermination();
    suspendForTermination();
    // A history that was never made has nothing to save; making it now would only load it.
    if (!store_) {
        // Answers within this call, so the completion can run before prepareTermination returns;
        // with a history it waits for the flush.
        finishTermination(true, completion, question);
        return;
    }
    store_->flush(
        [weak = weak_from_this(), completion = std::move(completion), question = std::move(question)](bool saved) {
            if (auto self = weak.lock()) self->finishTermination(saved, completion, question);
        });
}

// Quitting goes ahead only when the restart service approves, whether the history was saved or the
// user chose to quit anyway. Each path calls the completion exactly once, and each refusal also
// opens the preferences.
void AppCoordinator::finishTermination(bool flushed, const std::function<void(bool)>& completion,
                                       const UnsavedHistoryQuestion& question) {
    if (flushed) {
        // A saved history is not enough: the restart service can still refuse, and the completion
        // then gets false.
        const bool approved = restart()->approveTermination();
        if (!approved) openPreferencesForAttention();
        completion(approved);
        return;
    }
    // A refused approval falls through to the common ending below, without terminationCancelled,
    // which is called only when the user chose not to quit.
    if (question() == UnsavedHistoryChoice::quitAnyway) {
        if (restart()->approveTermination()) {
            completion(true);
            return;
        }
    } else {
        restart()->terminationCancelled();
    }
    openPreferencesForAttention();
    completion(false);
}

void AppCoordinator::openPreferencesForAttention() {
    // A shortcut that does not work is what needs the user first; otherwise the last tab stays.
    std::optional<PreferencesNavigation::Tab> tab;
    // Left empty, the tab tells the window to keep the one it had. Asking for the store makes it
    // if needed, so this also works before start.
    if (shortcuts()->hasUnavailableShortcut().value()) tab = PreferencesNavigation::Tab::shortcuts;
    windows()->openPreferences(tab);
}

void AppCoordinator::openHistory() { windows()->openHistory(); }

// An ordinary request for the preferences takes the same path, so it too lands on the shortcuts
// tab while one is unavailable.
void AppCoordinator::openPreferences() { openPreferencesForAttention(); }

void AppCoordinator::showAbout() { windows()->showAbout(); }

void AppCoordinator::restore(const HistoryEntry& entry, std::shared_ptr<RunningApplication> target, bool paste) {
    // Without a restore controller the request is dropped silently.
    if (const auto& controller = restoreController())
        controller->restore(entry, std::move(target), paste, std::nullopt);
}

}  // namespace corvale
