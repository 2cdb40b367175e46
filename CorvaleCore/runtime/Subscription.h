#pragma once

#include <functional>
#include <utility>

namespace corvale {

/// Keeps an observation, a timer or another registration alive: ending the subscription (destroying
/// it, assigning over it or calling `reset`) runs its cancel action once. Move-only.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { reset(); }

    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    /// Ends the subscription now.
    void reset() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }

    /// True while the subscription has not ended.
    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

}  // namespace corvale
