#include "CorvaleCore/runtime/ManualMainQueue.h"

namespace corvale {

void ManualMainQueue::post(Task task) {
    std::lock_guard lock(mutex_);
    schedule(now_, Entry{std::move(task)});
}

void ManualMainQueue::postAfter(Duration delay, Task task) {
    std::lock_guard lock(mutex_);
    schedule(now_ + std::max(delay, Duration(0)), Entry{std::move(task)});
}

Subscription ManualMainQueue::scheduleRepeating(Duration interval, Task task) {
    auto active = std::make_shared<std::atomic<bool>>(true);
    {
        std::lock_guard lock(mutex_);
        schedule(now_ + interval, Entry{std::move(task), interval, active});
    }
    return Subscription([active] { *active = false; });
}

void ManualMainQueue::schedule(Duration dueTime, Entry entry) {
    entries_.emplace(Key{dueTime, nextSequence_++}, std::move(entry));
    posted_.notify_all();
}

bool ManualMainQueue::runNextDueBy(Duration limit) {
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        // Drop ended timers first, so they never run and never count as scheduled.
        for (auto it = entries_.begin(); it != entries_.end();) {
            it = it->second.active && !*it->second.active ? entries_.erase(it) : std::next(it);
        }
        if (entries_.empty() || entries_.begin()->first.first > limit) return false;
        auto node = entries_.extract(entries_.begin());
        now_ = std::max(now_, node.key().first);
        entry = std::move(node.mapped());
        if (entry.interval > Duration(0)) {
            schedule(node.key().first + entry.interval, Entry{entry.task, entry.interval, entry.active});
        }
    }
    entry.task();
    return true;
}

std::size_t ManualMainQueue::runUntilIdle() {
    std::size_t count = 0;
    while (runNextDueBy(now()))
        ++count;
    return count;
}

std::size_t ManualMainQueue::advance(Duration duration) {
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
    const auto deadline = std::chrono::steady_clock::now() + realTimeLimit;
    while (true) {
        runUntilIdle();
        if (condition()) return true;
        std::unique_lock lock(mutex_);
        const bool somethingDue = posted_.wait_until(
            lock, deadline, [this] { return !entries_.empty() && entries_.begin()->first.first <= now_; });
        if (!somethingDue) {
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
        if (!entry.active || *entry.active) ++count;
    }
    return count;
}

}  // namespace corvale
