#include "CorvaleCore/runtime/SerialOperations.h"

#include <cstdint>
#include <deque>
#include <utility>

namespace corvale {

struct SerialOperations::State {
    std::deque<Operation> waiting;
    bool underWay = false;
    /// Set while operations are being started, so that a `done` called from inside one lets the loop
    /// start the next instead of nesting a start in it.
    bool starting = false;
    bool ended = false;
    /// The number of the operation under way, so that a second `done` of an earlier one does nothing.
    std::uint64_t current = 0;

    // By value: an operation may destroy the owner, and with it the owner's reference.
    static void startWaiting(std::shared_ptr<State> state) {
        if (state->starting) return;
        state->starting = true;
        while (!state->ended && !state->underWay && !state->waiting.empty()) {
            Operation operation = std::move(state->waiting.front());
            state->waiting.pop_front();
            state->underWay = true;
            const std::uint64_t number = ++state->current;
            operation([weak = std::weak_ptr<State>(state), number] {
                const std::shared_ptr<State> alive = weak.lock();
                if (!alive || !alive->underWay || alive->current != number) return;
                alive->underWay = false;
                startWaiting(alive);
            });
        }
        state->starting = false;
    }
};

SerialOperations::SerialOperations() : state_(std::make_shared<State>()) {}

SerialOperations::~SerialOperations() {
    state_->ended = true;
    state_->waiting.clear();
}

void SerialOperations::add(Operation operation) {
    state_->waiting.push_back(std::move(operation));
    State::startWaiting(state_);
}

bool SerialOperations::busy() const { return state_->underWay || !state_->waiting.empty(); }

}  // namespace corvale
