#pragma once

#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/settings/ShortcutRecorder.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace corvale {

/// Hands the key presses of one window to the shortcut recorder before the window's widgets see
/// them, and tells it when the window stops taking keys. Key handlers (`addMonitor`) see every key
/// press of a widget in the window, translated as `keyDownEvent` does, in the order they were
/// added; a handler that swallows a key ends its delivery there, and while a handler is installed
/// no key of the window triggers a shortcut. Modifier keys alone and keys without a position pass
/// untouched. Focus-loss observers (`observeFocusLoss`) hear when the application stops being
/// active, and, while a handler is installed, when the window is deactivated, hidden or closed.
///
/// The window can be attached after handlers were added; without a window, adding a handler fails.
/// Main thread only.
class WindowKeyMonitor final : public QObject, public std::enable_shared_from_this<WindowKeyMonitor> {
public:
    [[nodiscard]] static std::shared_ptr<WindowKeyMonitor> make();
    ~WindowKeyMonitor() override;

    /// The window whose keys are monitored from now on.
    void attach(QWidget* window);

    /// For `ShortcutRecorder::make`: installs a key handler; nothing without a window.
    [[nodiscard]] ShortcutRecorder::AddMonitor addMonitor();
    /// For `ShortcutRecorder::make`: observes the window's loss of the keyboard.
    [[nodiscard]] ShortcutRecorder::FocusLossObserver observeFocusLoss();

    [[nodiscard]] bool hasHandlers() const { return !handlers_.empty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowKeyMonitor() = default;

    struct Handler {
        std::uint64_t identifier;
        std::shared_ptr<ShortcutRecorder::KeyHandler> handle;
    };

    [[nodiscard]] std::optional<Subscription> add(ShortcutRecorder::KeyHandler handler);
    void remove(std::uint64_t identifier);
    [[nodiscard]] bool belongsToWindow(QObject* watched) const;
    /// Whether a handler swallowed the key.
    bool deliver(const KeyDownEvent& event);

    QPointer<QWidget> window_;
    std::vector<Handler> handlers_;
    std::uint64_t nextIdentifier_ = 0;
    ObserverList<> focusLost_;
};

}  // namespace corvale
