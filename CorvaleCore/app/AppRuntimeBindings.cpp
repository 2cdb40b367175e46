#include "CorvaleCore/app/AppRuntimeBindings.h"

#include "CorvaleCore/app/ClipboardHistoryFeed.h"
#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale {

std::shared_ptr<AppRuntimeBindings> AppRuntimeBindings::make(
    std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
    std::shared_ptr<PastePermissionStore> permissions, History history, std::shared_ptr<LoginItemState> loginState,
    std::shared_ptr<ShortcutSettingsStore> shortcuts, std::shared_ptr<ClipboardMonitor> monitor,
    ActivationObserver observeActivation) {
    return std::shared_ptr<AppRuntimeBindings>(new AppRuntimeBindings(
        std::move(mainQueue), std::move(settings), std::move(permissions), std::move(history), std::move(loginState),
        std::move(shortcuts), std::move(monitor), std::move(observeActivation)));
}

AppRuntimeBindings::AppRuntimeBindings(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
                                       std::shared_ptr<PastePermissionStore> permissions, History history,
                                       std::shared_ptr<LoginItemState> loginState,
                                       std::shared_ptr<ShortcutSettingsStore> shortcuts,
                                       std::shared_ptr<ClipboardMonitor> monitor, ActivationObserver observeActivation)
    : mainQueue_(std::move(mainQueue)),
      settings_(std::move(settings)),
      permissions_(std::move(permissions)),
      history_(std::move(history)),
      loginState_(std::move(loginState)),
      shortcuts_(std::move(shortcuts)),
      monitor_(std::move(monitor)),
      observeActivation_(std::move(observeActivation)) {}

void AppRuntimeBindings::start() {
    if (started_) return;
    started_ = true;
    configureMonitor();
    observeSettings();
    startHistoryCleanupTimer();
    observePermissions();
}

void AppRuntimeBindings::stop() {
    started_ = false;
    monitor_->stop();
    permissionTimer_.reset();
    historyCleanupTimer_.reset();
    cancellables_.clear();
    pasteEnabled_.reset();
}

void AppRuntimeBindings::configureMonitor() {
    feedHistory(*monitor_, history_.captures);
    monitor_->setIgnoredApplications(settings_->ignoredApplications().value());
    monitor_->setIncludeSensitiveContent(settings_->persistSensitiveContent().value());
    // A single capture may be as large as the whole storage budget.
    monitor_->setMaxPayloadBytes(SettingsStore::storageBytes(settings_->maxHistoryStorageMB().value()));
    monitor_->start();
}

template <typename T, typename Observer>
void AppRuntimeBindings::observeChanges(Setting<T>& setting, Observer observer) {
    cancellables_.push_back(setting.subscribe(changesOnly<T>(weakCallback(
        weak_from_this(),
        [observer = std::move(observer)](AppRuntimeBindings& self, const T& value) { observer(self, value); }))));
}

void AppRuntimeBindings::observeSettings() {
    observeChanges(settings_->ignoredApplications(),
                   [](AppRuntimeBindings& self, const std::vector<IgnoredApplication>& rules) {
                       self.monitor_->setIgnoredApplications(rules);
                   });
    // The age limit is one pair: a change of either member delivers both, and a pair equal to the
    // last one passed on changes nothing.
    retention_ = {settings_->historyAgeLimitEnabled().value(), settings_->maxHistoryAgeDays().value()};
    observeChanges(settings_->historyAgeLimitEnabled(), [](AppRuntimeBindings& self, bool) { self.applyRetention(); });
    observeChanges(settings_->maxHistoryAgeDays(),
                   [](AppRuntimeBindings& self, std::int64_t) { self.applyRetention(); });
    observeChanges(settings_->cacheSourceFiles(),
                   [](AppRuntimeBindings& self, bool on) { self.history_.policy->setCacheSourceFiles(on); });
    observeChanges(settings_->persistSensitiveContent(), [](AppRuntimeBindings& self, bool on) {
        self.monitor_->setIncludeSensitiveContent(on);
        self.history_.policy->setPersistSensitiveContent(on);
    });
    observeChanges(settings_->maxHistoryStorageMB(),
                   [](AppRuntimeBindings& self, std::int64_t megabytes) { self.applyStorageMB(megabytes); });
    observeChanges(settings_->maxHistoryItems(),
                   [](AppRuntimeBindings& self, std::int64_t count) { self.history_.policy->setMaxItems(count); });
    observeChanges(settings_->launchAtLogin(),
                   [](AppRuntimeBindings& self, bool enabled) { self.loginState_->setEnabled(enabled); });
}

void AppRuntimeBindings::applyRetention() {
    const std::pair<bool, std::int64_t> retention{settings_->historyAgeLimitEnabled().value(),
                                                  settings_->maxHistoryAgeDays().value()};
    if (retention == retention_) return;
    retention_ = retention;
    history_.policy->setRetentionDays(retention.first ? std::optional<std::int64_t>(retention.second) : std::nullopt);
}

void AppRuntimeBindings::applyStorageMB(std::int64_t megabytes) {
    const std::int64_t bytes = SettingsStore::storageBytes(megabytes);
    monitor_->setMaxPayloadBytes(bytes);
    history_.policy->setMaxStorageBytes(bytes);
}

void AppRuntimeBindings::startHistoryCleanupTimer() {
    historyCleanupTimer_ = mainQueue_->scheduleRepeating(AppRuntimeDefaults::historyCleanupInterval,
                                                         weakCallback(weak_from_this(), [](AppRuntimeBindings& self) {
                                                             if (self.settings_->historyAgeLimitEnabled().value())
                                                                 self.history_.commands->purgeExpired();
                                                         }));
}

void AppRuntimeBindings::observePermissions() {
    // The paste shortcut works when immediate paste is off (it then swaps the two newest entries) or
    // when pasting is permitted; the value at subscription is passed on too.
    const std::weak_ptr<AppRuntimeBindings> weak = weak_from_this();
    cancellables_.push_back(settings_->immediatelyPasteFromGlobalMenu().subscribe(
        weakCallback(weak, [](AppRuntimeBindings& self, bool) { self.applyPasteEnabled(); })));
    cancellables_.push_back(permissions_->isGranted().subscribe(
        weakCallback(weak, [](AppRuntimeBindings& self, bool) { self.applyPasteEnabled(); })));

    if (observeActivation_) {
        cancellables_.push_back(
            observeActivation_(weakCallback(weak, [](AppRuntimeBindings& self) { self.refreshPermissions(); })));
    }
    permissionTimer_ =
        mainQueue_->scheduleRepeating(AppRuntimeDefaults::permissionRefreshInterval,
                                      weakCallback(weak, [](AppRuntimeBindings& self) { self.refreshPermissions(); }));
}

void AppRuntimeBindings::applyPasteEnabled() {
    const bool enabled = !settings_->immediatelyPasteFromGlobalMenu().value() || permissions_->isGranted().value();
    if (pasteEnabled_ == enabled) return;
    pasteEnabled_ = enabled;
    shortcuts_->setPasteEnabled(enabled);
}

void AppRuntimeBindings::refreshPermissions() {
    permissions_->refresh();
    loginState_->refresh();
}

}  // namespace corvale
