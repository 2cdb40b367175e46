#include "CorvaleCore/settings/ShortcutRecorder.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/UnicodeText.h"
#include "CorvaleCore/runtime/Utf8.h"
#include "CorvaleCore/runtime/WeakCallback.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"

#include <array>

namespace corvale {

namespace {

constexpr LocalizedText returnKeyText{"ShortcutRecorderIntl", "returnKey", "Return", "ShortcutRecorder: returnKey."};
constexpr LocalizedText tabText{"ShortcutRecorderIntl", "tab", "Tab", "ShortcutRecorder: tab."};
constexpr LocalizedText spaceText{"ShortcutRecorderIntl", "space", "Space", "ShortcutRecorder: space."};
constexpr LocalizedText deleteText{"ShortcutRecorderIntl", "delete", "Backspace", "ShortcutRecorder: delete."};
constexpr LocalizedText escapeText{"ShortcutRecorderIntl", "escape", "Esc", "ShortcutRecorder: escape."};
const LocalizedTextTable table{&returnKeyText, &tabText, &spaceText, &deleteText, &escapeText};

// Key positions with names of their own.
constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t tabKey = 48;
constexpr std::uint16_t spaceKey = 49;
constexpr std::uint16_t deleteKey = 51;
constexpr std::uint16_t leftArrow = 123;
constexpr std::uint16_t rightArrow = 124;
constexpr std::uint16_t downArrow = 125;
constexpr std::uint16_t upArrow = 126;

/// The order of the modifier symbols in a recorded shortcut's display text.
constexpr std::array<HotKey::Modifier, 4> displayOrder = {HotKey::Modifier::control, HotKey::Modifier::option,
                                                          HotKey::Modifier::shift, HotKey::Modifier::command};

}  // namespace

std::shared_ptr<ShortcutRecorder> ShortcutRecorder::make(std::shared_ptr<ShortcutSettingsStore> shortcuts,
                                                         AddMonitor addMonitor, FocusLossObserver observeFocusLoss) {
    std::shared_ptr<ShortcutRecorder> recorder(new ShortcutRecorder(std::move(shortcuts), std::move(addMonitor)));
    recorder->subscribe(observeFocusLoss);
    return recorder;
}

ShortcutRecorder::ShortcutRecorder(std::shared_ptr<ShortcutSettingsStore> shortcuts, AddMonitor addMonitor)
    : shortcuts_(std::move(shortcuts)), addMonitor_(std::move(addMonitor)) {}

void ShortcutRecorder::subscribe(const FocusLossObserver& observeFocusLoss) {
    subscriptions_.push_back(shortcuts_->recordingAction().subscribe(
        weakCallback(weak_from_this(), [](ShortcutRecorder& recorder, const std::optional<ShortcutAction>& action) {
            if (!action) recorder.removeMonitor();
        })));
    if (observeFocusLoss) {
        subscriptions_.push_back(observeFocusLoss(weakCallback(weak_from_this(), &ShortcutRecorder::cancel)));
    }
}

void ShortcutRecorder::toggle(ShortcutAction action) {
    const std::optional<ShortcutAction> previous = shortcuts_->recordingAction().value();
    removeMonitor();
    shortcuts_->cancelRecording();
    if (previous == action) return;  // toggling twice cancels
    shortcuts_->beginRecording(action);
    monitor_ = addMonitor_([weak = weak_from_this()](const KeyDownEvent& event) -> std::optional<KeyDownEvent> {
        // Without the recorder the event passes unchanged.
        const std::shared_ptr<ShortcutRecorder> recorder = weak.lock();
        return recorder ? recorder->handle(event) : event;
    });
    if (!monitor_) shortcuts_->recordingFailed(action);
}

void ShortcutRecorder::cancel() {
    removeMonitor();
    shortcuts_->cancelRecording();
}

std::optional<KeyDownEvent> ShortcutRecorder::handle(const KeyDownEvent& event) {
    const std::optional<ShortcutAction> action = shortcuts_->recordingAction().value();
    if (!action) return event;
    if (event.isRepeat) return std::nullopt;
    if (event.keyCode == ShortcutDefaults::escapeKeyCode) {
        removeMonitor();
        shortcuts_->cancelRecording();
        return std::nullopt;
    }
    const HotKey hotKey{.keyCode = event.keyCode, .modifiers = modifiers(event), .displayString = displayLabel(event)};
    shortcuts_->cancelRecording();
    shortcuts_->change(*action, hotKey);
    return std::nullopt;
}

HotKey::Modifiers ShortcutRecorder::modifiers(const KeyDownEvent& event) {
    HotKey::Modifiers held;
    for (const HotKey::Modifier modifier : HotKey::allModifiers) {
        if ((event.modifierFlags & HotKey::eventFlag(modifier)) != 0) held.insert(modifier);
    }
    return held;
}

std::string ShortcutRecorder::displayLabel(const KeyDownEvent& event) {
    const HotKey::Modifiers held = modifiers(event);
    std::string label;
    for (const HotKey::Modifier modifier : displayOrder) {
        if (held.contains(modifier)) label += HotKey::symbol(modifier);
    }
    return label + keyName(event);
}

std::string ShortcutRecorder::keyName(const KeyDownEvent& event) {
    switch (event.keyCode) {
        case returnKey:
            return localized(returnKeyText);
        case tabKey:
            return localized(tabText);
        case spaceKey:
            return localized(spaceText);
        case deleteKey:
            return localized(deleteText);
        case ShortcutDefaults::escapeKeyCode:
            return localized(escapeText);
        case leftArrow:
            return "\u2190";
        case rightArrow:
            return "\u2192";
        case downArrow:
            return "\u2193";
        case upArrow:
            return "\u2191";
        default:
            break;
    }
    const std::string& characters = event.charactersIgnoringModifiers.value_or("");
    if (characters.empty() || !isValidUtf8(characters)) return "?";
    return uppercased(firstScalar(characters));
}

}  // namespace corvale
