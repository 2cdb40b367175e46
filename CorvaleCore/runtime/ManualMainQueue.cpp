/*
 * Runs main-queue and worker tasks from one map ordered by due time and then by sequence number.
 * Posting only inserts entries under the mutex; the pumping calls all go through `runNextDueBy`,
 * which admits ready descriptors, discards ended timers, takes out the first permitted entry,
 * moves the virtual clock to it and runs it with the mutex released. Owner numbers tie entries and
 * descriptor waits to their runner, so that they can be held, recognised as current, or dropped
 * when it ends. The mutex is not recursive: `schedule`, `admitDescriptorWaits`, `isHeld` and
 * `hasDueTask` expect it locked, while `now` and the pumping calls take it themselves.
 */
#include "CorvaleCore/runtime/ManualMainQueue.h"

#include "CorvaleCore/runtime/ApplicationIdentity.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace corvale {

/// A worker queue whose tasks join the main queue's schedule under an owner number of their own.
class ManualMainQueue::Runner final : public TaskRunner {
public:
    Runner(ManualMainQueue& queue, Owner owner, std::string label)
        : queue_(queue), owner_(owner), label_(std::move(label)) {}
    // May run tasks: whatever is due for this runner executes here, on the destroying thread.
    ~Runner() override { queue_.endRunner(owner_); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    [[nodiscard]] const std::string& label() const override { return label_; }

    void async(Task task) override { asyncAfter(Duration(0), std::move(task)); }

    void asyncAfter(Duration delay, Task task) override {
        std::lock_guard lock(queue_.mutex_);
        // A negative delay counts as zero. At time 5, a delay of -3 s gives a due time of 5; a due
        // time of 2 would overtake tasks already waiting at 5.
        queue_.schedule(queue_.now_ + std::max(delay, Duration(0)), Entry{std::move(task), Duration(0), {}, owner_});
    }

    [[nodiscard]] Subscription asyncWhenReadable(int descriptor, Task task) override {
        return waitFor(descriptor, POLLIN, std::move(task));
    }

    [[nodiscard]] Subscription asyncWhenWritable(int descriptor, Task task) override {
        return waitFor(descriptor, POLLOUT, std::move(task));
    }

    [[nodiscard]] bool isCurrent() const override { return queue_.isRunning(owner_); }

    [[nodiscard]] Duration now() const override { return queue_.now(); }

private:
    // Registers a wait that fires at most once. Its number comes from the same counter as the
    // schedule's entries and is not reused, so a subscription that ends late cannot remove another
    // wait. The subscription refers to the queue itself and must end before the queue is
    // destroyed.
    [[nodiscard]] Subscription waitFor(int descriptor, short events, Task task) {
        std::uint64_t sequence = 0;
        {
            std::lock_guard lock(queue_.mutex_);
            sequence = queue_.nextSequence_++;
            queue_.descriptorWaits_.emplace(sequence, DescriptorWait{descriptor, events, std::move(task), owner_});
            queue_.posted_.notify_all();
        }
        return Subscription([&queue = queue_, sequence] {
            Task dropped;  // released outside the lock: it may own what ends other subscriptions
            std::lock_guard lock(queue.mutex_);
            // Nothing is found when the wait has already moved into the schedule or its runner has
            // ended.
            if (const auto found = queue.descriptorWaits_.find(sequence); found != queue.descriptorWaits_.end()) {
                dropped = std::move(found->second.task);
                queue.descriptorWaits_.erase(found);
            }
        });
    }

    ManualMainQueue& queue_;
    const Owner owner_;
    const std::string label_;
};

void ManualMainQueue::post(Task task) {
    std::lock_guard lock(mutex_);
    schedule(now_, Entry{std::move(task)});
}

void ManualMainQueue::postAfter(Duration delay, Task task) {
    std::lock_guard lock(mutex_);
    schedule(now_ + std::max(delay, Duration(0)), Entry{std::move(task)});
}

Subscription ManualMainQueue::scheduleRepeating(Duration interval, Task task) {
    // The entry and the subscription share only this flag. Ending the subscription takes no lock
    // and does not touch the queue; the entry itself goes at the next `runNextDueBy`.
    auto active = std::make_shared<std::atomic<bool>>(true);
    {
        std::lock_guard lock(mutex_);
        // The first firing comes after one full interval. The interval must be positive, since
        // `runNextDueBy` treats an entry with interval zero as a single task.
        schedule(now_ + interval, Entry{std::move(task), interval, active});
    }
    return Subscription([active] { *active = false; });
}

TaskRunnerFactory ManualMainQueue::taskRunners() {
    return [this](std::string_view labelSuffix) { return makeTaskRunner(labelSuffix); };
}

std::unique_ptr<TaskRunner> ManualMainQueue::makeTaskRunner(std::string_view labelSuffix) {
    Owner owner = 0;
    {
        std::lock_guard lock(mutex_);
        // Each runner gets its own number, even when two share a suffix. Holding goes by suffix
        // and so affects both, while ending a runner goes by number and affects only that one.
        owner = nextOwner_++;
        runnerLabels_.emplace(owner, labelSuffix);
    }
    return std::make_unique<Runner>(*this, owner, std::string(applicationIdentifier) + std::string(labelSuffix));
}

void ManualMainQueue::schedule(Duration dueTime, Entry entry) {
    // The sequence number keeps tasks with equal due times in posting order and makes each key
    // unique.
    entries_.emplace(Key{dueTime, nextSequence_++}, std::move(entry));
    posted_.notify_all();
}

void ManualMainQueue::admitDescriptorWaits() {
    if (descriptorWaits_.empty()) return;
    std::vector<pollfd> descriptors;
    descriptors.reserve(descriptorWaits_.size());
    for (const auto& [sequence, wait] : descriptorWaits_)
        descriptors.push_back({wait.descriptor, wait.events, 0});
    // A timeout of zero only looks. When nothing is ready, or the call fails, all waits stay in
    // place for the next pump.
    if (::poll(descriptors.data(), descriptors.size(), 0) <= 0) return;
    std::size_t index = 0;
    // `index` follows the map's order, in which `descriptors` was filled, and advances for erased
    // waits too, so the two stay in step.
    for (auto it = descriptorWaits_.begin(); it != descriptorWaits_.end(); ++index) {
        // Any event counts, not just the requested one: poll also reports a hang-up or an error,
        // so a reader wakes when the writing end of its pipe closes.
        if (descriptors[index].revents == 0) {
            ++it;
            continue;
        }
        // The task becomes due now under a new sequence number, behind the tasks already due at
        // this time.
        schedule(now_, Entry{std::move(it->second.task), Duration(0), {}, it->second.owner});
        it = descriptorWaits_.erase(it);
    }
}

// Runs at most one task due no later than `limit` and returns whether it ran one. With `onlyOwner`
// it considers that owner's tasks alone, held or not, so a held runner can still finish its due
// work when it ends.
bool ManualMainQueue::runNextDueBy(Duration limit, std::optional<Owner> onlyOwner) {
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        admitDescriptorWaits();
        // Drop ended timers first, so they never run and never count as scheduled.
        for (auto it = entries_.begin(); it != entries_.end();) {
            it = it->second.active && !*it->second.active ? entries_.erase(it) : std::next(it);
        }
        auto next = entries_.begin();
        while (next != entries_.end() &&
               ((onlyOwner && next->second.owner != *onlyOwner) || (!onlyOwner && isHeld(next->second.owner))))
            ++next;
        // Entries are sorted by due time, so if the first permitted one is too late, the rest are
        // as well.
        if (next == entries_.end() || next->first.first > limit) return false;
        auto node = entries_.extract(next);
        // The clock never goes back. A task due at 0 but held until 10 runs at 10.
        now_ = std::max(now_, node.key().first);
        entry = std::move(node.mapped());
        if (entry.interval > Duration(0)) {
            // The next firing is scheduled before the task runs, counted from the due time: 0.5,
            // 1.0, 1.5 for an interval of 0.5 s. It shares the `active` flag, so a timer that ends
            // itself also cancels this entry.
            schedule(node.key().first + entry.interval, Entry{entry.task, entry.interval, entry.active});
        }
    }
    // The previous values are kept because a task may pump the queue or end a runner, which nests
    // another task inside it.
    const Owner outer = runningOwner_.exchange(entry.owner);
    const std::thread::id outerThread = runningThread_.exchange(std::this_thread::get_id());
    entry.task();
    entry.task = nullptr;  // what the task captured goes while it still counts as running
    runningOwner_ = outer;
    runningThread_ = outerThread;
    return true;
}

// The main queue has no label and thus cannot be held; nor can tasks left behind by a runner that
// has ended.
bool ManualMainQueue::isHeld(Owner owner) const {
    const auto label = runnerLabels_.find(owner);
    return label != runnerLabels_.end() && heldLabels_.contains(label->second);
}

bool ManualMainQueue::hasDueTask() const {
    // Held tasks must not count, or `runUntil` would spin on work it may not run instead of
    // waiting.
    return std::ranges::any_of(
        entries_, [&](const auto& entry) { return entry.first.first <= now_ && !isHeld(entry.second.owner); });
}

bool ManualMainQueue::isRunning(Owner owner) const {
    return runningOwner_ == owner && runningThread_.load() == std::this_thread::get_id();
}

void ManualMainQueue::endRunner(Owner owner) {
    // As a real queue does: the tasks already due still run, unless the runner ends inside one of
    // them, when they run with the rest of the schedule; the others are dropped.
    if (!isRunning(owner)) {
        const Duration dueBy = now();
        // The limit is the present time, so tasks posted without delay by these tasks run too,
        // while later ones remain for the removal below.
        while (runNextDueBy(dueBy, owner)) {
        }
    }
    std::vector<Task> dropped;  // released outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Ended from outside, the runner loses everything still scheduled. Ended inside one of its
        // own tasks, it loses only what is due later than now.
        if (it->second.owner == owner && (it->first.first > now_ || !isRunning(owner))) {
            dropped.push_back(std::move(it->second.task));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(descriptorWaits_, [&](auto& wait) {
        if (wait.second.owner != owner) return false;
        dropped.push_back(std::move(wait.second.task));
        return true;
    });
    runnerLabels_.erase(owner);
}

void ManualMainQueue::hold(std::string_view labelSuffix) {
    std::lock_guard lock(mutex_);
    // Labels form a set: holding twice still takes only one `release`, and a suffix may be held
    // before its runner is made.
    heldLabels_.emplace(labelSuffix);
}

void ManualMainQueue::release(std::string_view labelSuffix) {
    std::lock_guard lock(mutex_);
    if (const auto held = heldLabels_.find(labelSuffix); held != heldLabels_.end()) heldLabels_.erase(held);
}

std::size_t ManualMainQueue::runUntilIdle() {
    std::size_t count = 0;
    // Does not return while tasks keep posting new ones without delay.
    while (runNextDueBy(now()))
        ++count;
    return count;
}

std::size_t ManualMainQueue::advance(Duration duration) {
    // Fixed before anything runs, so tasks posted on the way run only if due by then. The clock
    // ends at the target even if the last task was due earlier.
    const Duration target = now() + duration;
    std::size_t count = 0;
    while (runNextDueBy(target))
        ++count;
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, target);
    return count;
}

bool ManualMainQueue::runUntil(const std::function<bool()>& condition,
                               std::chrono::steady_clock::duration realTimeLimit) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + realTimeLimit;
    while (true) {
        // Pumps before the first check, so `condition` is tested at least once even with a limit
        // of zero. It is called without the lock and may use the queue.
        runUntilIdle();
        if (condition()) return true;
        std::unique_lock lock(mutex_);
        // Descriptors do not wake the wait: while runners wait for some, look again every few
        // milliseconds.
        const auto wakeUp =
            descriptorWaits_.empty() ? deadline : std::min(deadline, std::chrono::steady_clock::now() + 2ms);
        // The predicate is checked under the lock before sleeping, so a task posted since the last
        // pump is not missed.
        const bool somethingDue = posted_.wait_until(lock, wakeUp, [this] { return hasDueTask(); });
        if (!somethingDue && std::chrono::steady_clock::now() >= deadline) {
            // Pumping takes the mutex again, so it must be free for this last attempt.
            lock.unlock();
            runUntilIdle();
            return condition();
        }
    }
}

Duration ManualMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t ManualMainQueue::scheduledCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [key, entry] : entries_) {
        // Ended timers may still sit in the map until the next pump, so they are left out here.
        if (!entry.active || *entry.active) ++count;
    }
    return count;
}

}  // namespace corvale
