#pragma once

#include "CorvaleCore/runtime/Subscription.h"

#include <chrono>
#include <functional>

namespace corvale {

/// A unit of work for a queue.
using Task = std::function<void()>;

/// A span of time in seconds; integral chrono durations convert to it implicitly.
using Duration = std::chrono::duration<double>;

/// The application's main thread as the core library sees it. Everything that touches observable
/// state, the clipboard monitor, the paste side and the user interface runs on it. The application
/// backs it with its event loop; tests back it with `ManualMainQueue`.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    /// Runs `task` on the main thread after every task posted before it. Callable from any thread.
    virtual void post(Task task) = 0;

    /// Runs `task` on the main thread once `delay` has passed. Callable from any thread.
    virtual void postAfter(Duration delay, Task task) = 0;

    /// Runs `task` on the main thread every `interval`, also while a menu or a modal dialog is open,
    /// until the returned subscription ends. Call on the main thread.
    [[nodiscard]] virtual Subscription scheduleRepeating(Duration interval, Task task) = 0;
};

}  // namespace corvale
