/*
 * Keeps the menu and paste shortcuts consistent between the settings, the hot key manager and the
 * errors shown to the user. Calls that affect registrations note the request at once and put the
 * real work into `operations_`; such an operation calls `done` after its last answer, which may
 * arrive later through a callback. `workingActions_` holds the actions the manager has accepted,
 * and the availability flag is derived from it as an operation ends. Recording is separate and
 * immediate: a captured press ends it and then queues a change.
 */
#include "CorvaleCore/settings/ShortcutSettingsStore.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale {

namespace {

constexpr LocalizedText recordingFailedText{"ShortcutSettingsStoreIntl", "recordingFailed",
                                            "The shortcut could not be recorded.",
                                            "ShortcutSettingsStore: recordingFailed."};
constexpr LocalizedText alreadyAssignedText{"ShortcutSettingsStoreIntl", "alreadyAssigned",
                                            "This shortcut is already used for \u201c%1$s\u201d.",
                                            "ShortcutSettingsStore: alreadyAssigned. Arguments: action."};
constexpr LocalizedText unavailableText{"ShortcutSettingsStoreIntl", "unavailable", "The shortcut is unavailable: %1$s",
                                        "ShortcutSettingsStore: unavailable. Arguments: error."};
constexpr LocalizedText unchangedText{"ShortcutSettingsStoreIntl", "unchanged", "The shortcut was not changed: %1$s",
                                      "ShortcutSettingsStore: unchanged. Arguments: error."};
const LocalizedTextTable table{&recordingFailedText, &alreadyAssignedText, &unavailableText, &unchangedText};

}  // namespace

std::shared_ptr<ShortcutSettingsStore> ShortcutSettingsStore::make(std::shared_ptr<SettingsStore> settings,
                                                                   std::shared_ptr<HotKeyRegistering> manager,
                                                                   bool pasteEnabled, Action onMenu, Action onPaste) {
    return std::shared_ptr<ShortcutSettingsStore>(new ShortcutSettingsStore(
        std::move(settings), std::move(manager), pasteEnabled, std::move(onMenu), std::move(onPaste)));
}

// `pasteEnabled_` is the latest request and `pasteActive_` what the queued operations work with;
// they start out equal.
ShortcutSettingsStore::ShortcutSettingsStore(std::shared_ptr<SettingsStore> settings,
                                             std::shared_ptr<HotKeyRegistering> manager, bool pasteEnabled,
                                             Action onMenu, Action onPaste)
    : settings_(std::move(settings)),
      manager_(std::move(manager)),
      onMenu_(std::move(onMenu)),
      onPaste_(std::move(onPaste)),
      pasteEnabled_(pasteEnabled),
      pasteActive_(pasteEnabled) {}

void ShortcutSettingsStore::start() {
    if (started_) return;
    // Set at once, while `active_` follows when the operation runs, so a second call before then
    // queues nothing.
    started_ = true;
    operations_.add([this](const Task& done) { startNow(done); });
}

void ShortcutSettingsStore::stop() {
    // Recording ends immediately, without waiting for the queue, so no press is captured after the
    // call.
    cancelRecording();
    started_ = false;
    operations_.add([this](const Task& done) { stopNow(done); });
}

void ShortcutSettingsStore::setPasteEnabled(bool enabled) {
    // Compares with the last request, not with `pasteActive_`. Switching off and on again quickly
    // therefore queues both steps, and the final state is on.
    if (enabled == pasteEnabled_) return;
    pasteEnabled_ = enabled;
    if (!enabled && recordingAction_.value() == ShortcutAction::pastePrevious) cancelRecording();
    operations_.add([this, enabled](const Task& done) {
        // The value travels with the operation, so each one applies the state it was queued for
        // even if `pasteEnabled_` has changed since.
        pasteActive_ = enabled;
        applyPasteEnabled(done);
    });
}

void ShortcutSettingsStore::startNow(const Task& done) {
    // Set before the registrations, because `refreshAvailability` reports nothing unavailable
    // while it is false.
    active_ = true;
    activate(ShortcutAction::menu, [this, done] {
        activate(ShortcutAction::pastePrevious, [this, done] {
            // Once both are in place, so that starting does not report the paste shortcut missing
            // meanwhile.
            refreshAvailability();
            done();
        });
    });
}

void ShortcutSettingsStore::stopNow(const Task& done) {
    manager_->unregisterAll();
    // Cleared along with the registrations, so a later start counts an action as working only
    // after a new answer from the manager.
    workingActions_.clear();
    active_ = false;
    refreshAvailability();
    done();
}

void ShortcutSettingsStore::applyPasteEnabled(const Task& done) {
    // Captures by value, since `activate` may call it after this function has returned.
    const auto finish = [this, done] {
        refreshAvailability();
        done();
    };
    // While stopped there is nothing to register; a later start reads `pasteActive_` itself.
    if (!active_) return finish();
    if (!pasteActive_) {
        manager_->unregister(rawValue(ShortcutAction::pastePrevious));
        workingActions_.erase(ShortcutAction::pastePrevious);
        return finish();
    }
    activate(ShortcutAction::pastePrevious, finish);
}

const HotKey& ShortcutSettingsStore::hotKey(ShortcutAction action) {
    return action == ShortcutAction::menu ? settings_->menuHotKey().value() : settings_->pasteHotKey().value();
}

const std::optional<std::string>& ShortcutSettingsStore::error(ShortcutAction action) {
    return errorProperty(action).value();
}

Observable<std::optional<std::string>>& ShortcutSettingsStore::errorProperty(ShortcutAction action) {
    return action == ShortcutAction::menu ? menuError_ : pasteError_;
}

void ShortcutSettingsStore::setError(ShortcutAction action, std::optional<std::string> error) {
    errorProperty(action).set(std::move(error));
}

void ShortcutSettingsStore::beginRecording(ShortcutAction action) {
    // Ends a recording of the other action first, so observers see it finish before the new one
    // begins.
    cancelRecording();
    // A message from an earlier attempt would otherwise stay visible beside the new recording.
    setError(action, std::nullopt);
    recordingAction_.set(action);
    // The handler is held by the manager, so it refers to the store weakly and does nothing once
    // the store is gone.
    manager_->setCaptureHandler([weak = weak_from_this()](const HotKey& pressed) {
        const std::shared_ptr<ShortcutSettingsStore> store = weak.lock();
        if (!store) return;
        const std::optional<ShortcutAction> recording = store->recordingAction_.value();
        if (!recording) return;
        // The action was copied above because this call empties it. It also replaces the running
        // handler, and what follows uses only local values and the parameter.
        store->cancelRecording();
        store->change(*recording, pressed);
    });
}

void ShortcutSettingsStore::cancelRecording() {
    manager_->setCaptureHandler(nullptr);
    // Assigned only when a recording exists, so observers get no notice when there was nothing to
    // cancel.
    if (recordingAction_.value()) recordingAction_.set(std::nullopt);
}

// Takes the same path as a captured press; without a recording the combination is ignored.
void ShortcutSettingsStore::submitRecorded(const HotKey& hotKey) {
    const std::optional<ShortcutAction> recording = recordingAction_.value();
    if (!recording) return;
    cancelRecording();
    change(*recording, hotKey);
}

void ShortcutSettingsStore::recordingFailed(ShortcutAction action) {
    cancelRecording();
    setError(action, localized(recordingFailedText));
}

// Registers the stored combination of one action, or records why it cannot be. Each branch leads
// to `then`, so a chain such as the one in `startNow` goes on after a failure: an invalid menu
// shortcut does not keep paste from being registered.
void ShortcutSettingsStore::activate(ShortcutAction action, Task then) {
    const HotKey key = hotKey(action);
    if (std::optional<std::string> message = key.validationMessage()) {
        // The menu shortcut has priority in a conflict: if both are stored as ⌃⌥K, menu is
        // registered and paste gets the error.
        setError(action, std::move(message));
        then();
    } else if (action == ShortcutAction::pastePrevious && key.matches(settings_->menuHotKey().value())) {
        setError(action, localized(alreadyAssignedText, {title(ShortcutAction::menu)}));
        then();
    } else if (action == ShortcutAction::menu || pasteActive_) {
        registerAction(action, key, [this, action, then](const HotKeyResult<void>& registered) {
            setError(action, registered
                                 ? std::nullopt
                                 : std::optional(localized(unavailableText, {registered.error().description()})));
            then();
        });
    } else {
        // Reached for paste while it is switched off. That is no failure, so an old message is
        // cleared.
        setError(action, std::nullopt);
        then();
    }
}

void ShortcutSettingsStore::registerAction(ShortcutAction action, const HotKey& hotKey,
                                           std::function<void(const HotKeyResult<void>& registered)> then) {
    // The manager's answer comes back only while the store lives, and so do the continuations that
    // follow it.
    manager_->registerHotKey(
        rawValue(action), hotKey, action == ShortcutAction::pastePrevious ? onPaste_ : onMenu_,
        weakCallback(weak_from_this(), [action, then = std::move(then)](ShortcutSettingsStore& self,
                                                                        const HotKeyResult<void>& registered) {
            // Added on success and left alone on failure: a refused change does not mark an action
            // as not working.
            if (registered) self.workingActions_.insert(action);
            then(registered);
        }));
}

void ShortcutSettingsStore::change(ShortcutAction action, const HotKey& hotKey) {
    // Cancelled at once, while the change itself waits in the queue, so further presses are not
    // captured in the meantime.
    cancelRecording();
    operations_.add([this, action, hotKey](const Task& done) { changeNow(action, hotKey, done); });
}

void ShortcutSettingsStore::changeNow(ShortcutAction action, const HotKey& hotKey, const Task& done) {
    // May capture by reference, unlike the `finish` functions, because it is called before this
    // function returns.
    const auto refuse = [&](std::string error) {
        setError(action, std::move(error));
        refreshAvailability();
        done();
    };
    if (std::optional<std::string> message = hotKey.validationMessage()) return refuse(*std::move(message));
    const ShortcutAction other = otherAction(action);
    // The parameter hides the member function of the same name, hence `this->`. The other action's
    // combination is checked even when that action is not registered, so two equal shortcuts
    // cannot be stored this way.
    if (hotKey.matches(this->hotKey(other))) {
        const bool immediatePaste = settings_->immediatelyPasteFromGlobalMenu().value();
        return refuse(localized(alreadyAssignedText, {title(other, immediatePaste)}));
    }
    registerAction(action, hotKey, [this, action, hotKey, done](const HotKeyResult<void>& registered) {
        changed(action, hotKey, registered, done);
    });
}

void ShortcutSettingsStore::changed(ShortcutAction action, const HotKey& hotKey, const HotKeyResult<void>& registered,
                                    const Task& done) {
    // The settings have not been touched yet, so a refusal leaves the stored combination as it
    // was.
    if (!registered) {
        setError(action, localized(unchangedText, {registered.error().description()}));
        refreshAvailability();
        done();
        return;
    }
    setError(action, std::nullopt);
    if (action == ShortcutAction::pastePrevious && !pasteActive_) {
        // Only a trial: the combination can be had, but paste is not allowed now.
        manager_->unregister(rawValue(ShortcutAction::pastePrevious));
        // Registering added the action to the set; it is taken out again because the trial
        // registration is gone.
        workingActions_.erase(ShortcutAction::pastePrevious);
    }
    (action == ShortcutAction::menu ? settings_->menuHotKey() : settings_->pasteHotKey()).set(hotKey);
    // The new combination must be stored before `activate` runs below, since that function reads
    // it from the settings.
    const auto finish = [this, done] {
        refreshAvailability();
        done();
    };
    if (!active_) return finish();
    // The other action may have been held back by the old combination. If both were ⌃⌥K and menu
    // moves to ⌃⌥M, paste no longer matches it and is registered now, which also clears its error.
    activate(otherAction(action), finish);
}

void ShortcutSettingsStore::refreshAvailability() {
    // Paste counts only while it is active: with paste off and menu accepted the result is false,
    // and with paste on but refused it is true.
    const bool unavailable = active_ && (!workingActions_.contains(ShortcutAction::menu) ||
                                         (pasteActive_ && !workingActions_.contains(ShortcutAction::pastePrevious)));
    if (unavailable != hasUnavailableShortcut_.value()) hasUnavailableShortcut_.set(unavailable);
}

}  // namespace corvale
