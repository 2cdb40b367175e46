#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace corvale {

/// A cache in memory bounded by the number of its values and by their total cost, each value's cost
/// given when it is stored. When a new value would pass either limit, the values used least recently
/// go first; a value that costs more than the whole limit is not kept. Values may therefore vanish at
/// any time: callers treat a miss as normal. Safe to use from any thread.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class MemoryCache {
public:
    MemoryCache(std::size_t countLimit, std::size_t costLimit) : countLimit_(countLimit), costLimit_(costLimit) {}

    MemoryCache(const MemoryCache&) = delete;
    MemoryCache& operator=(const MemoryCache&) = delete;

    /// The value stored under `key`, which becomes the most recently used; nothing on a miss.
    [[nodiscard]] std::optional<Value> value(const Key& key) {
        std::lock_guard lock(mutex_);
        const auto found = index_.find(key);
        if (found == index_.end()) return std::nullopt;
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->value;
    }

    /// Stores `value` under `key` (replacing what was there) as the most recently used value, then
    /// drops the least recently used ones until both limits hold.
    void insert(const Key& key, Value value, std::size_t cost) {
        std::lock_guard lock(mutex_);
        eraseLocked(key);
        if (cost > costLimit_ || countLimit_ == 0) return;
        entries_.push_front(Entry{key, std::move(value), cost});
        index_.emplace(key, entries_.begin());
        totalCost_ += cost;
        while (entries_.size() > countLimit_ || totalCost_ > costLimit_)
            eraseLocked(entries_.back().key);
    }

    void remove(const Key& key) {
        std::lock_guard lock(mutex_);
        eraseLocked(key);
    }

    void removeAll() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        index_.clear();
        totalCost_ = 0;
    }

    [[nodiscard]] std::size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    [[nodiscard]] std::size_t totalCost() const {
        std::lock_guard lock(mutex_);
        return totalCost_;
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };

    void eraseLocked(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) return;
        totalCost_ -= found->second->cost;
        entries_.erase(found->second);
        index_.erase(found);
    }

    const std::size_t countLimit_;
    const std::size_t costLimit_;
    mutable std::mutex mutex_;
    /// Most recently used first.
    std::list<Entry> entries_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
    std::size_t totalCost_ = 0;
};

}  // namespace corvale
