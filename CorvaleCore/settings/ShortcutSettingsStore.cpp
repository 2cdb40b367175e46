#include "CorvaleCore/settings/ShortcutSettingsStore.h"

#include "CorvaleCore/runtime/Localization.h"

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

ShortcutSettingsStore::ShortcutSettingsStore(std::shared_ptr<SettingsStore> settings,
                                             std::shared_ptr<HotKeyRegistering> manager, bool pasteEnabled,
                                             Action onMenu, Action onPaste)
    : settings_(std::move(settings)),
      manager_(std::move(manager)),
      onMenu_(std::move(onMenu)),
      onPaste_(std::move(onPaste)),
      pasteEnabled_(pasteEnabled) {}

void ShortcutSettingsStore::start() {
    if (started_) return;
    started_ = true;
    activate(ShortcutAction::menu);
    activate(ShortcutAction::pastePrevious);
    // Once both are in place, so that starting does not report the paste shortcut missing meanwhile.
    refreshAvailability();
}

void ShortcutSettingsStore::stop() {
    cancelRecording();
    manager_->unregisterAll();
    workingActions_.clear();
    started_ = false;
    refreshAvailability();
}

void ShortcutSettingsStore::setPasteEnabled(bool enabled) {
    if (enabled == pasteEnabled_) return;
    pasteEnabled_ = enabled;
    if (started_) {
        if (!enabled) {
            if (recordingAction_.value() == ShortcutAction::pastePrevious) cancelRecording();
            manager_->unregister(rawValue(ShortcutAction::pastePrevious));
            workingActions_.erase(ShortcutAction::pastePrevious);
        } else {
            activate(ShortcutAction::pastePrevious);
        }
    }
    refreshAvailability();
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
    cancelRecording();
    setError(action, std::nullopt);
    recordingAction_.set(action);
    manager_->setCaptureHandler([weak = weak_from_this()](const HotKey& pressed) {
        const std::shared_ptr<ShortcutSettingsStore> store = weak.lock();
        if (!store) return;
        const std::optional<ShortcutAction> recording = store->recordingAction_.value();
        if (!recording) return;
        store->cancelRecording();
        store->change(*recording, pressed);
    });
}

void ShortcutSettingsStore::cancelRecording() {
    manager_->setCaptureHandler(nullptr);
    if (recordingAction_.value()) recordingAction_.set(std::nullopt);
}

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

void ShortcutSettingsStore::activate(ShortcutAction action) {
    setError(action, std::nullopt);
    const HotKey key = hotKey(action);
    if (std::optional<std::string> message = key.validationMessage()) {
        setError(action, std::move(message));
    } else if (action == ShortcutAction::pastePrevious && key.matches(settings_->menuHotKey().value())) {
        setError(action, localized(alreadyAssignedText, {title(ShortcutAction::menu)}));
    } else if (action == ShortcutAction::menu || pasteEnabled_) {
        if (HotKeyResult<void> registered = registerAction(action, key); !registered) {
            setError(action, localized(unavailableText, {registered.error().description()}));
        }
    }
}

HotKeyResult<void> ShortcutSettingsStore::registerAction(ShortcutAction action, const HotKey& hotKey) {
    HotKeyResult<void> registered = manager_->registerHotKey(
        rawValue(action), hotKey, action == ShortcutAction::pastePrevious ? onPaste_ : onMenu_);
    if (registered) workingActions_.insert(action);
    return registered;
}

bool ShortcutSettingsStore::change(ShortcutAction action, const HotKey& hotKey) {
    cancelRecording();
    setError(action, std::nullopt);
    if (std::optional<std::string> message = hotKey.validationMessage()) {
        setError(action, std::move(message));
        refreshAvailability();
        return false;
    }
    const ShortcutAction other = otherAction(action);
    if (hotKey.matches(this->hotKey(other))) {
        const bool immediatePaste = settings_->immediatelyPasteFromGlobalMenu().value();
        setError(action, localized(alreadyAssignedText, {title(other, immediatePaste)}));
        refreshAvailability();
        return false;
    }
    if (HotKeyResult<void> registered = registerAction(action, hotKey); !registered) {
        setError(action, localized(unchangedText, {registered.error().description()}));
        refreshAvailability();
        return false;
    }
    if (action == ShortcutAction::pastePrevious && !pasteEnabled_) {
        // Only a trial: the combination can be had, but paste is not allowed now.
        manager_->unregister(rawValue(ShortcutAction::pastePrevious));
        workingActions_.erase(ShortcutAction::pastePrevious);
    }
    (action == ShortcutAction::menu ? settings_->menuHotKey() : settings_->pasteHotKey()).set(hotKey);
    if (started_) activate(other);
    refreshAvailability();
    return true;
}

void ShortcutSettingsStore::refreshAvailability() {
    const bool unavailable = started_ && (!workingActions_.contains(ShortcutAction::menu) ||
                                          (pasteEnabled_ && !workingActions_.contains(ShortcutAction::pastePrevious)));
    if (unavailable != hasUnavailableShortcut_.value()) hasUnavailableShortcut_.set(unavailable);
}

}  // namespace corvale
