#pragma once

#include "CorvaleCore/runtime/MainQueue.h"

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace corvale {

/// A serial work queue with a thread of its own: tasks run one at a time, in the order they were
/// submitted, delayed tasks once their delay has passed, waiting tasks once their descriptor is
/// readable. Labelled with the application identifier followed by a suffix (".history",
/// ".staging", ".capture-process", ".previews", ".login"). Submitting is thread-safe. Destroying
/// the queue runs the tasks already due, drops delayed and waiting tasks that are not, and waits for
/// the thread, unless the queue is destroyed by one of its own tasks, in which case the thread
/// finishes the due tasks on its own.
class SerialQueue {
public:
    explicit SerialQueue(std::string_view labelSuffix);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    /// The application identifier followed by the suffix.
    [[nodiscard]] const std::string& label() const;

    /// Runs `task` on the queue after every task submitted before it.
    void async(Task task);

    /// Runs `task` on the queue once `delay` has passed.
    void asyncAfter(Duration delay, Task task);

    /// Runs `task` on the queue once `descriptor` is readable, has reached its end or failed, so that
    /// the queue's own thread does the I/O without blocking on it. The task runs at most once; wait
    /// again for more. Ending the subscription before the task ran drops it; end it before closing
    /// the descriptor, so the queue never watches a number that was reused.
    [[nodiscard]] Subscription asyncWhenReadable(int descriptor, Task task);

    /// Runs `task` on the queue and waits until it has run. Must not be called from the queue itself.
    void sync(Task task);

    /// True when called from one of this queue's tasks.
    [[nodiscard]] bool isCurrent() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace corvale
