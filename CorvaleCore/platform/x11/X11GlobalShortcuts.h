#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/platform/x11/X11KeyGrabListener.h"
#include "CorvaleCore/runtime/MainQueue.h"

#include <cstdint>
#include <memory>

namespace corvale::x11 {

/// The global shortcuts of an X display: grabs on the root window held by an `X11KeyGrabListener`,
/// which is started when the press handler is installed and stopped (ending every grab) when it is
/// removed. Presses travel from the listener's thread to `mainQueue`, which must outlive this object;
/// a press that arrives after the handler was removed or replaced by a new listener is dropped.
/// Main thread.
class X11GlobalShortcuts final : public GlobalShortcuts, public std::enable_shared_from_this<X11GlobalShortcuts> {
public:
    [[nodiscard]] static std::shared_ptr<X11GlobalShortcuts> make(MainQueue& mainQueue);

    [[nodiscard]] std::int32_t installPressHandler(PressHandler handler) override;
    void removePressHandler() override;
    [[nodiscard]] ShortcutGrabAnswer grab(KeyCombination combination, ShortcutEventId event) override;
    [[nodiscard]] std::int32_t release(ShortcutGrabHandle handle) override;
    [[nodiscard]] std::vector<KeyCombination> reservedCombinations() const override;

private:
    explicit X11GlobalShortcuts(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

    void deliver(std::uint64_t generation, ShortcutEventId event);

    MainQueue& mainQueue_;
    PressHandler handler_;
    /// Advances with every listener, so that presses of an earlier one are told apart.
    std::uint64_t generation_ = 0;
    std::unique_ptr<X11KeyGrabListener> listener_;
};

}  // namespace corvale::x11
