#pragma once

#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/SerialOperations.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/shortcuts/HotKey.h"
#include "CorvaleCore/shortcuts/HotKeyRegistering.h"
#include "CorvaleCore/shortcuts/ShortcutAction.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace corvale {

/// Keeps the two global shortcuts registered with the hot key manager while started, changes them
/// when the user records new ones, and tells what is wrong with each. The key combinations are the
/// settings "menuHotKey" and "pasteHotKey"; the registration ids are the actions' raw values. Every
/// problem becomes the action's error text instead of being thrown: a combination the hot key model
/// refuses, one the other action uses ("alreadyAssigned"), one the manager refuses ("unavailable"
/// when activating, "unchanged" when changing, each with the manager's reason), a recording that
/// could not start ("recordingFailed"). A change that fails keeps the old key and its registration.
/// The paste shortcut is registered only while `pasteEnabled`; `hasUnavailableShortcut` tells whether
/// a shortcut that should work does not.
///
/// Main thread only. The errors, `hasUnavailableShortcut` and `recordingAction` are observable; the
/// store alone assigns them. Registering waits for the manager's answers, so `start`, `stop`,
/// `setPasteEnabled` and `change` are carried out one at a time, in the order of the calls, each on
/// the state the ones before it left (`started` and `pasteEnabled` tell at once what was asked;
/// recording ends at once). The observable state changes only with what is known: while a
/// registration waits for its answer, the errors, the working actions and `hasUnavailableShortcut`
/// keep their values (a shortcut being registered again stays working, one that failed stays
/// failed), and each takes the outcome in one step, without passing through a value in between.
class ShortcutSettingsStore final : public std::enable_shared_from_this<ShortcutSettingsStore> {
public:
    using Action = std::function<void()>;

    /// A stopped store over `settings` and `manager`; `onMenu` and `onPaste` are what the two
    /// shortcuts fire.
    [[nodiscard]] static std::shared_ptr<ShortcutSettingsStore> make(std::shared_ptr<SettingsStore> settings,
                                                                     std::shared_ptr<HotKeyRegistering> manager,
                                                                     bool pasteEnabled, Action onMenu, Action onPaste);

    ShortcutSettingsStore(const ShortcutSettingsStore&) = delete;
    ShortcutSettingsStore& operator=(const ShortcutSettingsStore&) = delete;

    /// Announced before an error, `hasUnavailableShortcut` or `recordingAction` changes.
    [[nodiscard]] WillChangeAnnouncer& objectWillChange() { return objectWillChange_; }
    /// Why the menu shortcut does not work; nothing when it is fine.
    [[nodiscard]] Observable<std::optional<std::string>>& menuError() { return menuError_; }
    /// Why the paste shortcut does not work; nothing when it is fine.
    [[nodiscard]] Observable<std::optional<std::string>>& pasteError() { return pasteError_; }
    /// Started, and the menu shortcut, or (while paste is enabled) the paste shortcut, is not
    /// registered. Assigned only when it changes.
    [[nodiscard]] Observable<bool>& hasUnavailableShortcut() { return hasUnavailableShortcut_; }
    /// The action whose shortcut is being recorded.
    [[nodiscard]] Observable<std::optional<ShortcutAction>>& recordingAction() { return recordingAction_; }

    /// The actions registered with the manager, as far as its answers tell.
    [[nodiscard]] const std::set<ShortcutAction>& workingActions() const { return workingActions_; }
    [[nodiscard]] bool pasteEnabled() const { return pasteEnabled_; }
    [[nodiscard]] bool started() const { return started_; }

    /// Registers both shortcuts (the paste one only while paste is enabled), once.
    void start();
    /// Cancels a recording, unregisters everything and stops.
    void stop();
    /// Whether a call is still being carried out or waiting for its turn.
    [[nodiscard]] bool busy() const { return operations_.busy(); }
    /// Allows or forbids the paste shortcut; while started, registers or unregisters it.
    void setPasteEnabled(bool enabled);

    /// The action's key combination, from the settings.
    [[nodiscard]] const HotKey& hotKey(ShortcutAction action);
    [[nodiscard]] const std::optional<std::string>& error(ShortcutAction action);

    /// Starts recording a new shortcut for `action`: its error is cleared, and a press of a registered
    /// shortcut meanwhile is taken as the recorded combination.
    void beginRecording(ShortcutAction action);
    /// Ends the recording without a change.
    void cancelRecording();
    /// Ends the recording with `hotKey` as the action's new shortcut (see `change`); nothing when no
    /// recording is under way.
    void submitRecorded(const HotKey& hotKey);
    /// Ends the recording and reports that it could not start.
    void recordingFailed(ShortcutAction action);

    /// Makes `hotKey` the shortcut of `action`: validates it, refuses the other action's combination,
    /// registers it (for the paste shortcut while paste is forbidden, only as a trial, released at
    /// once) and stores it in the settings. When it fails, the action's error says why, and the
    /// setting and the registration stay as they were.
    void change(ShortcutAction action, const HotKey& hotKey);

private:
    ShortcutSettingsStore(std::shared_ptr<SettingsStore> settings, std::shared_ptr<HotKeyRegistering> manager,
                          bool pasteEnabled, Action onMenu, Action onPaste);

    [[nodiscard]] Observable<std::optional<std::string>>& errorProperty(ShortcutAction action);
    void setError(ShortcutAction action, std::optional<std::string> error);

    // The operations, each ending with `done` (or `then`).
    void startNow(const Task& done);
    void stopNow(const Task& done);
    void applyPasteEnabled(const Task& done);
    void changeNow(ShortcutAction action, const HotKey& hotKey, const Task& done);
    void changed(ShortcutAction action, const HotKey& hotKey, const HotKeyResult<void>& registered, const Task& done);
    /// Registers the action's stored key unless it is invalid, the menu's (for the paste action) or
    /// paste is off, and sets its error once the outcome is known. The caller refreshes the
    /// availability.
    void activate(ShortcutAction action, Task then);
    /// Registers `hotKey` for `action`; a success makes the action working.
    void registerAction(ShortcutAction action, const HotKey& hotKey,
                        std::function<void(const HotKeyResult<void>& registered)> then);
    void refreshAvailability();

    const std::shared_ptr<SettingsStore> settings_;
    const std::shared_ptr<HotKeyRegistering> manager_;
    const Action onMenu_;
    const Action onPaste_;
    WillChangeAnnouncer objectWillChange_;
    Observable<std::optional<std::string>> menuError_{std::nullopt, &objectWillChange_};
    Observable<std::optional<std::string>> pasteError_{std::nullopt, &objectWillChange_};
    Observable<bool> hasUnavailableShortcut_{false, &objectWillChange_};
    Observable<std::optional<ShortcutAction>> recordingAction_{std::nullopt, &objectWillChange_};
    std::set<ShortcutAction> workingActions_;
    // What the calls asked for.
    bool pasteEnabled_;
    bool started_ = false;
    // What the operations carried out so far have made of it.
    bool pasteActive_;
    bool active_ = false;
    SerialOperations operations_;
};

}  // namespace corvale
