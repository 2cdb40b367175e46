#pragma once

#include "CorvaleCore/runtime/ObserverList.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvale {

/// The will-change announcement of one observable object: announced before any of its observable
/// properties changes, so that a view can take note of the old state. Main thread only.
class WillChangeAnnouncer {
public:
    [[nodiscard]] Subscription subscribe(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void announce() const { observers_.notify(); }

private:
    ObserverList<> observers_;
};

/// An observable property: subscribing delivers the current value at once and then every assigned
/// value, equal or not. Each assignment is announced through the owner's `WillChangeAnnouncer`, when
/// it has one, before the value changes; an observer that destroys the owner meanwhile ends the
/// assignment there. Main thread only.
template <typename T>
class Observable {
public:
    using Observer = std::function<void(const T&)>;

    explicit Observable(T initialValue = T{}, const WillChangeAnnouncer* owner = nullptr)
        : value_(std::move(initialValue)), owner_(owner) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    [[nodiscard]] const T& value() const { return value_; }

    void set(T newValue) {
        if (owner_ != nullptr) {
            const std::weak_ptr<const bool> alive = alive_;
            owner_->announce();
            if (alive.expired()) return;  // an observer of the announcement destroyed the owner
        }
        value_ = std::move(newValue);
        // A copy, so an observer that assigns again cannot pull the value from under the others.
        const T delivered = value_;
        observers_.notify(delivered);
    }

    [[nodiscard]] Subscription subscribe(Observer observer) const {
        const T current = value_;
        auto shared = std::make_shared<Observer>(std::move(observer));
        Subscription subscription = observers_.add([shared](const T& value) { (*shared)(value); });
        (*shared)(current);
        return subscription;
    }

private:
    T value_;
    const WillChangeAnnouncer* owner_;
    mutable ObserverList<T> observers_;  // observing reads the property, it does not change it
    /// Expires with the property, so that `set` can tell when the announcement destroyed it.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

/// An observer that ignores the first value it is given (for observables, the current value
/// delivered on subscription) and passes on every later one.
template <typename T>
[[nodiscard]] std::function<void(const T&)> skippingFirst(std::function<void(const T&)> observer) {
    return [observer = std::move(observer), skipped = false](const T& value) mutable {
        if (!std::exchange(skipped, true)) return;
        observer(value);
    };
}

/// An observer that passes on a value only when it differs from the value given just before it.
template <typename T>
[[nodiscard]] std::function<void(const T&)> droppingDuplicates(std::function<void(const T&)> observer) {
    return [observer = std::move(observer), previous = std::optional<T>()](const T& value) mutable {
        if (previous && *previous == value) return;
        previous = value;
        observer(value);
    };
}

/// An observer for changes only: the current value delivered on subscription is skipped, and it
/// also counts as the previous value when dropping equal consecutive values.
template <typename T>
[[nodiscard]] std::function<void(const T&)> changesOnly(std::function<void(const T&)> observer) {
    return droppingDuplicates<T>(skippingFirst<T>(std::move(observer)));
}

}  // namespace corvale
