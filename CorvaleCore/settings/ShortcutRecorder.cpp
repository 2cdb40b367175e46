/*
 * Turns key presses in the preferences window into a new shortcut for one action. `toggle` puts
 * the shared store into recording and installs a key monitor, which passes presses to `handle`.
 * The store's recording state decides how long this lasts: a subscription drops the monitor as
 * soon as no action is being recorded, whoever ended it. The remaining functions build the text
 * shown for a combination, modifiers first and then the key.
 */
#include "CorvaleCore/settings/ShortcutRecorder.h"

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/UnicodeText.h"
#include "CorvaleCore/runtime/Utf8.h"
#include "CorvaleCore/runtime/WeakCallback.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"

#include <array>
#include <optional>
#include <string>

namespace corvale {

namespace {

constexpr LocalizedText returnKeyText{"ShortcutRecorderIntl", "returnKey", "Return", "ShortcutRecorder: returnKey."};
constexpr LocalizedText tabText{"ShortcutRecorderIntl", "tab", "Tab", "ShortcutRecorder: tab."};
constexpr LocalizedText spaceText{"ShortcutRecorderIntl", "space", "Space", "ShortcutRecorder: space."};
constexpr LocalizedText deleteText{"ShortcutRecorderIntl", "delete", "Backspace", "ShortcutRecorder: delete."};
constexpr LocalizedText escapeText{"ShortcutRecorderIntl", "escape", "Esc", "ShortcutRecorder: escape."};
const LocalizedTextTable table{&returnKeyText, &tabText, &spaceText, &deleteText, &escapeText};

/// The order of the modifier symbols in a recorded shortcut's display text.
constexpr std::array<HotKey::Modifier, 4> displayOrder = {HotKey::Modifier::control, HotKey::Modifier::option,
                                                          HotKey::Modifier::shift, HotKey::Modifier::command};

/// The names of the keys that type nothing, which would otherwise show as "?": the function keys
/// by their labels, the editing keys by the symbols printed on keycaps.
std::optional<std::string> nonTypingKeyName(std::uint16_t keyCode) {
    // The position in the table gives the label, so the order of `functionKeys` matters: index 4
    // yields "F5".
    for (std::size_t index = 0; index < KeyCodes::functionKeys.size(); ++index) {
        if (KeyCodes::functionKeys[index] == keyCode) return "F" + std::to_string(index + 1);
    }
    switch (keyCode) {
        case KeyCodes::insert:
            return "\u2380";  // ⎀
        case KeyCodes::home:
            return "\u2196";  // ↖
        case KeyCodes::end:
            return "\u2198";  // ↘
        case KeyCodes::pageUp:
            return "\u21DE";  // ⇞
        case KeyCodes::pageDown:
            return "\u21DF";  // ⇟
        case KeyCodes::forwardDelete:
            return "\u2326";  // ⌦
        default:
            return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<ShortcutRecorder> ShortcutRecorder::make(std::shared_ptr<ShortcutSettingsStore> shortcuts,
                                                         AddMonitor addMonitor, FocusLossObserver observeFocusLoss) {
    // Construction and subscription are separate steps because `weak_from_this` yields nothing
    // until a shared pointer owns the object; callbacks set up in the constructor would find no
    // recorder.
    std::shared_ptr<ShortcutRecorder> recorder(new ShortcutRecorder(std::move(shortcuts), std::move(addMonitor)));
    recorder->subscribe(observeFocusLoss);
    return recorder;
}

ShortcutRecorder::ShortcutRecorder(std::shared_ptr<ShortcutSettingsStore> shortcuts, AddMonitor addMonitor)
    : shortcuts_(std::move(shortcuts)), addMonitor_(std::move(addMonitor)) {}

void ShortcutRecorder::subscribe(const FocusLossObserver& observeFocusLoss) {
    // Covers endings the recorder does not start itself, such as a global shortcut captured by the
    // store.
    subscriptions_.push_back(shortcuts_->recordingAction().subscribe(
        weakCallback(weak_from_this(), [](ShortcutRecorder& recorder, const std::optional<ShortcutAction>& action) {
            if (!action) recorder.removeMonitor();
        })));
    if (observeFocusLoss) {
        subscriptions_.push_back(observeFocusLoss(weakCallback(weak_from_this(), &ShortcutRecorder::cancel)));
    }
}

void ShortcutRecorder::toggle(ShortcutAction action) {
    // Read before the cancellation below, which empties it. While the menu shortcut is being
    // recorded, toggling menu stops there, and toggling paste goes on to record paste instead.
    const std::optional<ShortcutAction> previous = shortcuts_->recordingAction().value();
    removeMonitor();
    shortcuts_->cancelRecording();
    if (previous == action) return;  // toggling twice cancels
    shortcuts_->beginRecording(action);
    // The handler holds a weak reference because the recorder owns the monitor; a strong one could
    // keep both alive.
    monitor_ = addMonitor_([weak = weak_from_this()](const KeyDownEvent& event) -> std::optional<KeyDownEvent> {
        // Without the recorder the event passes unchanged.
        const std::shared_ptr<ShortcutRecorder> recorder = weak.lock();
        return recorder ? recorder->handle(event) : event;
    });
    // Without a monitor no key would arrive, so the recording is ended and the error shown instead
    // of waiting.
    if (!monitor_) shortcuts_->recordingFailed(action);
}

void ShortcutRecorder::cancel() {
    removeMonitor();
    shortcuts_->cancelRecording();
}

std::optional<KeyDownEvent> ShortcutRecorder::handle(const KeyDownEvent& event) {
    const std::optional<ShortcutAction> action = shortcuts_->recordingAction().value();
    if (!action) return event;
    // Swallowed, so a key held down since before the recording began is not taken as the new
    // shortcut.
    if (event.isRepeat) return std::nullopt;
    // Checked before the modifiers are looked at, so Escape cancels in combination with them too
    // and cannot be recorded here.
    if (event.keyCode == KeyCodes::escape) {
        removeMonitor();
        shortcuts_->cancelRecording();
        return std::nullopt;
    }
    const HotKey hotKey{.keyCode = event.keyCode, .modifiers = modifiers(event), .displayString = displayLabel(event)};
    // `action` is a copy and still names the action after the store's value is emptied. Emptying
    // it also removes the monitor through the subscription.
    shortcuts_->cancelRecording();
    shortcuts_->change(*action, hotKey);
    return std::nullopt;
}

HotKey::Modifiers ShortcutRecorder::modifiers(const KeyDownEvent& event) {
    HotKey::Modifiers held;
    // Tests the known modifiers one by one, so a flag such as Caps Lock cannot enter the stored
    // combination.
    for (const HotKey::Modifier modifier : HotKey::allModifiers) {
        if ((event.modifierFlags & HotKey::eventFlag(modifier)) != 0) held.insert(modifier);
    }
    return held;
}

std::string ShortcutRecorder::displayLabel(const KeyDownEvent& event) {
    const HotKey::Modifiers held = modifiers(event);
    std::string label;
    // Follows the fixed display order, not the order of the set: Shift, Control and V give "⌃⇧V".
    for (const HotKey::Modifier modifier : displayOrder) {
        if (held.contains(modifier)) label += HotKey::symbol(modifier);
    }
    return label + keyName(event);
}

std::string ShortcutRecorder::keyName(const KeyDownEvent& event) {
    switch (event.keyCode) {
        case KeyCodes::returnKey:
            return localized(returnKeyText);
        case KeyCodes::tab:
            return localized(tabText);
        case KeyCodes::space:
            return localized(spaceText);
        case KeyCodes::backspace:
            return localized(deleteText);
        case KeyCodes::escape:
            return localized(escapeText);
        case KeyCodes::leftArrow:
            return "\u2190";
        case KeyCodes::rightArrow:
            return "\u2192";
        case KeyCodes::downArrow:
            return "\u2193";
        case KeyCodes::upArrow:
            return "\u2191";
        default:
            break;
    }
    // Asked before the typed text, so these keys keep their names whatever characters the event
    // carries.
    if (auto name = nonTypingKeyName(event.keyCode)) return *std::move(name);
    const std::string& characters = event.charactersIgnoringModifiers.value_or("");
    // Text that is not valid UTF-8 is treated like missing text, before its first character is
    // taken.
    if (characters.empty() || !isValidUtf8(characters)) return "?";
    return uppercased(firstScalar(characters));
}

}  // namespace corvale
