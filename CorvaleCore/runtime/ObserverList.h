#pragma once

#include "CorvaleCore/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvale {

/// The observers of one event, each registered through a `Subscription`. Notifying calls them in
/// registration order; an observer may end any subscription, add observers or notify again while
/// being called: an observer added during a notification is first called by the next one, and one
/// whose subscription ended is not called any more. An observer may even destroy the list (or the
/// object that owns it): the delivery then ends after that observer. Belongs to one thread (for
/// observable state, the main thread).
template <typename... Arguments>
class ObserverList {
public:
    using Observer = std::function<void(const Arguments&...)>;

    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;
    /// Ends every subscription; a delivery running at that moment calls no further observer.
    ~ObserverList() { state_->observers.clear(); }

    [[nodiscard]] Subscription add(Observer observer) {
        const std::uint64_t identifier = state_->nextIdentifier++;
        state_->observers.push_back({identifier, std::make_shared<Observer>(std::move(observer))});
        return Subscription([weakState = std::weak_ptr<State>(state_), identifier] {
            if (auto state = weakState.lock())
                std::erase_if(state->observers,
                              [&](const auto& registered) { return registered.identifier == identifier; });
        });
    }

    void notify(const Arguments&... arguments) const {
        // An observer may destroy this list (with its owner) while it is called, so the delivery
        // holds its own reference to the state and never touches `this` after the first call.
        const std::shared_ptr<State> state = state_;
        // A snapshot, so that changes made by the observers do not disturb this round.
        const std::vector<Registered> snapshot = state->observers;
        for (const Registered& registered : snapshot) {
            if (state->isRegistered(registered.identifier)) (*registered.observer)(arguments...);
        }
    }

    [[nodiscard]] bool empty() const { return state_->observers.empty(); }

private:
    struct Registered {
        std::uint64_t identifier;
        std::shared_ptr<Observer> observer;  // shared, so a snapshot keeps it alive while it runs
    };
    struct State {
        std::vector<Registered> observers;
        std::uint64_t nextIdentifier = 0;

        [[nodiscard]] bool isRegistered(std::uint64_t identifier) const {
            for (const Registered& registered : observers) {
                if (registered.identifier == identifier) return true;
            }
            return false;
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace corvale
