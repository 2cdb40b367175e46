/*
 * Folds the state of several sources into one health value and publishes it when it differs from
 * the last. Construction computes the first value; start brings it up to date and subscribes. From
 * then on an announcement goes through refreshSoon, which posts to the main queue, to refresh,
 * which recomputes everything from the sources' current values.
 */
#include "CorvaleCore/app/AppHealthMonitor.h"

#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale {

std::shared_ptr<AppHealthMonitor> AppHealthMonitor::make(
    std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
    std::shared_ptr<PastePermissionStore> permissions, std::shared_ptr<PublishedHistory> history,
    std::shared_ptr<LoginItemState> login, std::shared_ptr<ShortcutSettingsStore> shortcuts,
    std::shared_ptr<ClipboardMonitor> clipboardMonitor, bool clipboardSeesOnlyX11Windows) {
    // The private constructor rules out std::make_shared. A shared_ptr must own the object, since
    // start and refreshSoon call weak_from_this.
    return std::shared_ptr<AppHealthMonitor>(new AppHealthMonitor(
        std::move(mainQueue), std::move(settings), std::move(permissions), std::move(history), std::move(login),
        std::move(shortcuts), std::move(clipboardMonitor), clipboardSeesOnlyX11Windows));
}

// compute() reads the other members, so status_ has to stay declared after them in the class:
// members are initialized in declaration order, whatever the order of this list.
AppHealthMonitor::AppHealthMonitor(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<SettingsStore> settings,
                                   std::shared_ptr<PastePermissionStore> permissions,
                                   std::shared_ptr<PublishedHistory> history, std::shared_ptr<LoginItemState> login,
                                   std::shared_ptr<ShortcutSettingsStore> shortcuts,
                                   std::shared_ptr<ClipboardMonitor> clipboardMonitor, bool clipboardSeesOnlyX11Windows)
    : mainQueue_(std::move(mainQueue)),
      settings_(std::move(settings)),
      permissions_(std::move(permissions)),
      history_(std::move(history)),
      login_(std::move(login)),
      shortcuts_(std::move(shortcuts)),
      clipboardMonitor_(std::move(clipboardMonitor)),
      clipboardSeesOnlyX11Windows_(clipboardSeesOnlyX11Windows),
      status_(compute()) {}

ApplicationHealth AppHealthMonitor::compute() const {
    return ApplicationHealth(ApplicationHealth::Inputs{
        .immediatePasteEnabled = settings_->immediatelyPasteFromGlobalMenu().value(),
        .pasteGranted = permissions_->isGranted().value(),
        .restartSuggested = permissions_->restartSuggested().value(),
        .historyHasIssue = history_->issue().value().has_value(),
        .loginNeedsAttention = login_->needsAttention(),
        .shortcutNeedsAttention = shortcuts_ && shortcuts_->hasUnavailableShortcut().value(),
        .clipboardSeesOnlyX11Windows = clipboardSeesOnlyX11Windows_,
        .capturePauseReason = clipboardMonitor_ ? clipboardMonitor_->pauseReason().value() : std::nullopt,
    });
}

void AppHealthMonitor::refresh() {
    ApplicationHealth health = compute();
    if (health == status_.value()) return;
    status_.set(std::move(health));
}

// Each call posts its own refresh. If three changes happen before the queue runs, the first
// refresh already sees all three, and the other two find an equal health and publish nothing.
void AppHealthMonitor::refreshSoon() {
    mainQueue_->post(weakCallback(weak_from_this(), [](AppHealthMonitor& self) { self.refresh(); }));
}

void AppHealthMonitor::start() {
    if (isObserving()) return;
    // Catches up with what changed since construction or the last stopObserving, when no
    // subscription was in place.
    refresh();
    // Announcements come before the change; the refresh runs on a later turn, when it has happened.
    auto announced = weakCallback(weak_from_this(), [](AppHealthMonitor& self) { self.refreshSoon(); });
    observation_.push_back(settings_->objectWillChange().subscribe(announced));
    // The permission store publishes its two values without an announcement of its own.
    observation_.push_back(
        permissions_->isGranted().subscribe(skippingFirst<bool>([announced](const bool&) mutable { announced(); })));
    // skippingFirst drops the value delivered on subscribing, which the refresh above has already
    // read, so only later changes post a refresh.
    observation_.push_back(permissions_->restartSuggested().subscribe(
        skippingFirst<bool>([announced](const bool&) mutable { announced(); })));
    observation_.push_back(history_->objectWillChange().subscribe(announced));
    observation_.push_back(login_->objectWillChange().subscribe(announced));
    if (shortcuts_) observation_.push_back(shortcuts_->objectWillChange().subscribe(announced));
    if (clipboardMonitor_) observation_.push_back(clipboardMonitor_->objectWillChange().subscribe(announced));
}

}  // namespace corvale
