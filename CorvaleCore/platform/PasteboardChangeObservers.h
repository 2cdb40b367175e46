#pragma once

#include "CorvaleCore/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace corvale {

/// The observers of a pasteboard's changes (`Pasteboard::observeChanges`), added and removed on any
/// thread and called on the thread that watches the display. Ending an observation waits for a
/// round of calls under way, so no observer is called once its subscription has ended; an observer
/// may end subscriptions while it is being called.
class PasteboardChangeObservers : public std::enable_shared_from_this<PasteboardChangeObservers> {
public:
    [[nodiscard]] static std::shared_ptr<PasteboardChangeObservers> make() {
        return std::shared_ptr<PasteboardChangeObservers>(new PasteboardChangeObservers);
    }

    [[nodiscard]] Subscription add(std::function<void()> observer) {
        std::uint64_t identifier = 0;
        {
            std::lock_guard lock(mutex_);
            identifier = nextIdentifier_++;
            observers_.emplace(identifier, std::make_shared<const std::function<void()>>(std::move(observer)));
        }
        return Subscription([weak = weak_from_this(), identifier] {
            if (const auto alive = weak.lock()) alive->remove(identifier);
        });
    }

    /// Calls every observer, on the calling thread.
    void notify() {
        std::lock_guard round(delivery_);
        std::map<std::uint64_t, Observer> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = observers_;
        }
        for (const auto& [identifier, observer] : snapshot) {
            bool isObserving = false;
            {
                std::lock_guard lock(mutex_);
                isObserving = observers_.contains(identifier);
            }
            if (isObserving) (*observer)();
        }
    }

private:
    using Observer = std::shared_ptr<const std::function<void()>>;

    PasteboardChangeObservers() = default;

    void remove(std::uint64_t identifier) {
        std::lock_guard round(delivery_);
        std::lock_guard lock(mutex_);
        observers_.erase(identifier);
    }

    /// Held for a whole round of calls; recursive, for observers that end a subscription.
    std::recursive_mutex delivery_;
    std::mutex mutex_;
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextIdentifier_ = 0;
};

}  // namespace corvale
