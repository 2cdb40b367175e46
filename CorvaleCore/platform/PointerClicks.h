#pragma once

#include "CorvaleCore/runtime/Subscription.h"

#include <functional>

namespace corvale {

/// One press of a mouse button, anywhere on the desktop.
struct PointerClick {
    /// When the press was read, in seconds on the monotonic clock (`std::chrono::steady_clock`, the
    /// time base of the restore request gate). The display's own event times count from another
    /// origin and are not used.
    double timestamp = 0;
    /// The button as the pointer device numbers it: 1 left, 2 middle, 3 right, 8 and up the extra
    /// buttons.
    int button = 0;

    bool operator==(const PointerClick&) const = default;
};

/// The presses of mouse buttons anywhere on the desktop, on whichever window (this application's
/// own included) and also while another client has grabbed the pointer, as an open menu does. Only
/// presses count: releases, pointer motion and the wheel are not clicks. A wheel turn (buttons 4 to
/// 7, which X reports as button presses) is not a click either; it does not tell that the user went
/// on to something else.
///
/// Observers are called on the main thread (`MainQueue`), in the order of the presses; the other
/// calls are made there too.
class PointerClicks {
public:
    using ClickObserver = std::function<void(const PointerClick& click)>;

    virtual ~PointerClicks() = default;

    /// Calls `observer` with each press from now on, until the subscription ends.
    [[nodiscard]] virtual Subscription observeClicks(ClickObserver observer) = 0;
};

}  // namespace corvale
