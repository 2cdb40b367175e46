#pragma once

#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"
#include "CorvaleCore/shortcuts/HotKey.h"
#include "CorvaleCore/shortcuts/ShortcutAction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

/// A key pressed in the preferences window, as the recorder needs it.
struct KeyDownEvent {
    /// The key's position in the numbering of stored shortcuts.
    std::uint16_t keyCode = 0;
    /// `HotKey::eventFlag` bits of the modifiers held; other bits (Caps Lock, Num Lock, …) are
    /// ignored.
    std::uint64_t modifierFlags = 0;
    /// The text the key types without modifiers, when there is one.
    std::optional<std::string> charactersIgnoringModifiers;
    /// Whether the event is an auto-repeat of a key held down.
    bool isRepeat = false;

    bool operator==(const KeyDownEvent&) const = default;
};

/// Records a new combination for one shortcut action from the keys pressed in the preferences
/// window. While recording, the window's key-down events go to `handle` first, through a monitor that
/// the window installs (`AddMonitor`): Escape cancels, any other key becomes the action's new
/// combination through `ShortcutSettingsStore::change` (which validates it and shows why it is
/// refused), and a press of a registered global shortcut is recorded through the store's capture
/// handler. The monitor goes away whenever the store's recording ends, and when the window reports
/// that the application or the window lost the focus or the window closes.
///
/// Main thread only.
class ShortcutRecorder final : public std::enable_shared_from_this<ShortcutRecorder> {
public:
    /// Takes a key-down event; returns the event to pass on, or nothing to swallow it.
    using KeyHandler = std::function<std::optional<KeyDownEvent>(const KeyDownEvent& event)>;
    /// Installs a monitor that hands every key-down event of the window to the handler before the
    /// window handles it. Returns the subscription that removes the monitor, or nothing when it could
    /// not be installed. Ending the subscription from inside the handler must be allowed.
    using AddMonitor = std::function<std::optional<Subscription>(KeyHandler handler)>;
    /// Calls the given function each time the application is deactivated, the window closes, or the
    /// window loses the keyboard focus, until the returned subscription ends.
    using FocusLossObserver = std::function<Subscription(std::function<void()> focusLost)>;

    [[nodiscard]] static std::shared_ptr<ShortcutRecorder> make(std::shared_ptr<ShortcutSettingsStore> shortcuts,
                                                                AddMonitor addMonitor,
                                                                FocusLossObserver observeFocusLoss = nullptr);

    ShortcutRecorder(const ShortcutRecorder&) = delete;
    ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

    /// Starts recording for `action`, or cancels when `action` is being recorded already. A monitor
    /// that cannot be installed is reported as the action's "recordingFailed" error.
    void toggle(ShortcutAction action);

    /// Removes the monitor and cancels the recording.
    void cancel();

    /// The monitor's handler: see the class comment. Events pass unchanged while nothing is recorded;
    /// auto-repeats are swallowed.
    [[nodiscard]] std::optional<KeyDownEvent> handle(const KeyDownEvent& event);

    /// Whether the key-down monitor is installed.
    [[nodiscard]] bool isMonitoring() const { return monitor_.has_value(); }

    /// The modifiers whose event flag is set.
    [[nodiscard]] static HotKey::Modifiers modifiers(const KeyDownEvent& event);
    /// "⌃", "⌥", "⇧", "⌘" for the modifiers held, in this order, then the key's name.
    [[nodiscard]] static std::string displayLabel(const KeyDownEvent& event);
    /// The localised name of Return, Tab, Space, Delete and Escape; an arrow for the arrow keys;
    /// "F1" to "F12" for the function keys and the keycap symbol of Insert, Home, End, Page Up,
    /// Page Down and forward Delete, which type nothing; otherwise the first character the key types
    /// without modifiers, upper-cased, or "?" without one.
    [[nodiscard]] static std::string keyName(const KeyDownEvent& event);

private:
    explicit ShortcutRecorder(std::shared_ptr<ShortcutSettingsStore> shortcuts, AddMonitor addMonitor);

    void subscribe(const FocusLossObserver& observeFocusLoss);
    void removeMonitor() { monitor_.reset(); }

    const std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    const AddMonitor addMonitor_;
    std::optional<Subscription> monitor_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace corvale
