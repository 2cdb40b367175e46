#include "CorvaleCore/platform/x11/X11GlobalShortcuts.h"

#include "CorvaleCore/platform/DesktopReservedShortcuts.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale::x11 {

std::shared_ptr<X11GlobalShortcuts> X11GlobalShortcuts::make(MainQueue& mainQueue) {
    return std::shared_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(mainQueue));
}

std::int32_t X11GlobalShortcuts::installPressHandler(PressHandler handler) {
    handler_ = std::move(handler);
    if (listener_) return GlobalShortcutStatus::success;
    const std::uint64_t generation = ++generation_;
    Result<std::unique_ptr<X11KeyGrabListener>> listener = X11KeyGrabListener::start(
        [&mainQueue = mainQueue_, weak = weak_from_this(), generation](ShortcutEventId event) {
            mainQueue.post(weakCallback(
                weak, [generation, event](X11GlobalShortcuts& shortcuts) { shortcuts.deliver(generation, event); }));
        });
    if (!listener) {
        AppLogger::core().error("Global shortcuts are unavailable: %s", listener.error());
        handler_ = nullptr;
        return GlobalShortcutStatus::displayUnavailable;
    }
    listener_ = *std::move(listener);
    return GlobalShortcutStatus::success;
}

void X11GlobalShortcuts::removePressHandler() {
    handler_ = nullptr;
    listener_.reset();
}

ShortcutGrabAnswer X11GlobalShortcuts::grab(KeyCombination combination, ShortcutEventId event) {
    if (!listener_) return ShortcutGrabAnswer::failed(GlobalShortcutStatus::notListening);
    return listener_->grab(combination, event);
}

std::int32_t X11GlobalShortcuts::release(ShortcutGrabHandle handle) {
    if (!listener_) return GlobalShortcutStatus::notListening;
    return listener_->release(handle);
}

std::vector<KeyCombination> X11GlobalShortcuts::reservedCombinations() const { return desktopReservedCombinations(); }

void X11GlobalShortcuts::deliver(std::uint64_t generation, ShortcutEventId event) {
    if (generation != generation_ || !listener_ || !handler_) return;
    // A copy: the handler may replace or remove itself.
    const PressHandler handler = handler_;
    handler(event);
}

}  // namespace corvale::x11
