#pragma once

#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace corvale {

/// A main queue pumped by hand on a virtual clock, so that logic that depends on time is tested
/// deterministically: nothing runs until the test calls `runUntilIdle`, `advance` or `runUntil`, and
/// delayed tasks and timers fire when the virtual clock reaches them. Tasks may be posted from any
/// thread; the pumping calls belong to the test's thread, which plays the main thread.
///
/// It also makes task runners (`taskRunners`) that stand for the worker queues: their tasks join the
/// same schedule and run on the test's thread when it pumps, on the same virtual clock, in due-time
/// order with the main queue's own. A waiting task (`asyncWhenReadable`, `asyncWhenWritable`) becomes due once a
/// look without waiting finds its descriptor ready; every pumping call looks. The queue must outlive
/// the runners it made.
class ManualMainQueue final : public MainQueue {
public:
    ManualMainQueue() = default;
    ManualMainQueue(const ManualMainQueue&) = delete;
    ManualMainQueue& operator=(const ManualMainQueue&) = delete;

    void post(Task task) override;
    void postAfter(Duration delay, Task task) override;
    [[nodiscard]] Subscription scheduleRepeating(Duration interval, Task task) override;

    /// Makes manual runners on this queue's schedule and clock, for objects that take a
    /// `TaskRunnerFactory`.
    [[nodiscard]] TaskRunnerFactory taskRunners();

    /// One manual runner on this queue's schedule and clock.
    [[nodiscard]] std::unique_ptr<TaskRunner> makeTaskRunner(std::string_view labelSuffix);

    /// Runs every task that is due at the current virtual time, including those posted by the tasks
    /// it runs, until none is due. Returns how many tasks ran.
    std::size_t runUntilIdle();

    /// Moves the virtual clock forward by `duration`, running each delayed task and timer at its own
    /// due time, in due-time order (posting order among equal times), with the tasks they post.
    /// Returns how many tasks ran.
    std::size_t advance(Duration duration);

    /// Runs due tasks, waiting in real time for tasks posted from other threads and for descriptors
    /// that runners wait for, until `condition` holds or `realTimeLimit` has passed without it.
    /// Returns whether `condition` held. The virtual clock does not move. For tests that involve real
    /// threads or processes.
    bool runUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration realTimeLimit);

    /// Holds the tasks of the runners labelled with `labelSuffix` in the schedule, due or not, until
    /// `release`: a worker queue that is busy elsewhere, for tests of what happens meanwhile.
    void hold(std::string_view labelSuffix);
    void release(std::string_view labelSuffix);

    /// The virtual time: the time that has passed since the queue was created.
    [[nodiscard]] Duration now() const;

    /// How many tasks and timers are scheduled, due or not, the runners' included (not their waits
    /// for descriptors).
    [[nodiscard]] std::size_t scheduledCount() const;

private:
    class Runner;
    /// Who scheduled a task: 0 for the main queue, else the number of a runner.
    using Owner = std::uint64_t;
    static constexpr Owner mainQueueOwner = 0;
    static constexpr Owner noOwner = ~Owner{0};

    struct Entry {
        Task task;
        Duration interval{0};                            // > 0 for repeating timers
        std::shared_ptr<std::atomic<bool>> active = {};  // timers only; cleared when their subscription ends
        Owner owner = mainQueueOwner;
    };
    struct DescriptorWait {
        int descriptor;
        short events;  // POLLIN or POLLOUT
        Task task;
        Owner owner;
    };
    using Key = std::pair<Duration, std::uint64_t>;  // due time, then posting order

    void schedule(Duration dueTime, Entry entry);
    /// Makes the waits whose descriptor is ready due now. Under the lock.
    void admitDescriptorWaits();
    bool runNextDueBy(Duration limit, std::optional<Owner> onlyOwner = std::nullopt);
    [[nodiscard]] bool isRunning(Owner owner) const;
    /// Under the lock: whether `owner` is a runner held now, and whether a task not held is due.
    [[nodiscard]] bool isHeld(Owner owner) const;
    [[nodiscard]] bool hasDueTask() const;
    /// Runs the due tasks of `owner` and drops its others: a runner's end.
    void endRunner(Owner owner);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::map<Key, Entry> entries_;
    std::map<std::uint64_t, DescriptorWait> descriptorWaits_;  // by order of submission
    Duration now_{0};
    std::uint64_t nextSequence_ = 0;
    Owner nextOwner_ = 1;
    std::map<Owner, std::string> runnerLabels_;  // by owner, the suffix each runner was made with
    std::set<std::string, std::less<>> heldLabels_;
    // The task running now, if any: whose it is and on which thread.
    std::atomic<Owner> runningOwner_ = noOwner;
    std::atomic<std::thread::id> runningThread_{};
};

}  // namespace corvale
