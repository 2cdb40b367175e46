#pragma once

#include "CorvaleCore/runtime/MainQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace corvale {

/// A main queue pumped by hand on a virtual clock, so that logic that depends on time is tested
/// deterministically: nothing runs until the test calls `runUntilIdle`, `advance` or `runUntil`, and
/// delayed tasks and timers fire when the virtual clock reaches them. Tasks may be posted from any
/// thread; the pumping calls belong to the test's thread, which plays the main thread.
class ManualMainQueue final : public MainQueue {
public:
    void post(Task task) override;
    void postAfter(Duration delay, Task task) override;
    [[nodiscard]] Subscription scheduleRepeating(Duration interval, Task task) override;

    /// Runs every task that is due at the current virtual time, including those posted by the tasks
    /// it runs, until none is due. Returns how many tasks ran.
    std::size_t runUntilIdle();

    /// Moves the virtual clock forward by `duration`, running each delayed task and timer at its own
    /// due time, in due-time order (posting order among equal times), with the tasks they post.
    /// Returns how many tasks ran.
    std::size_t advance(Duration duration);

    /// Runs due tasks, waiting in real time for tasks posted from other threads, until `condition`
    /// holds or `realTimeLimit` has passed without it. Returns whether `condition` held. The virtual
    /// clock does not move. For tests that involve real worker threads.
    bool runUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration realTimeLimit);

    /// The virtual time: the time that has passed since the queue was created.
    [[nodiscard]] Duration now() const;

    /// How many tasks and timers are scheduled, due or not.
    [[nodiscard]] std::size_t scheduledCount() const;

private:
    struct Entry {
        Task task;
        Duration interval{0};                            // > 0 for repeating timers
        std::shared_ptr<std::atomic<bool>> active = {};  // timers only; cleared when their subscription ends
    };
    using Key = std::pair<Duration, std::uint64_t>;  // due time, then posting order

    void schedule(Duration dueTime, Entry entry);
    bool runNextDueBy(Duration limit);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::map<Key, Entry> entries_;
    Duration now_{0};
    std::uint64_t nextSequence_ = 0;
};

}  // namespace corvale
