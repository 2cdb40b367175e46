#pragma once

#include "CorvaleCore/runtime/MainQueue.h"

#include <memory>

namespace corvale {

/// Asynchronous operations run one at a time, in the order they were added: an operation starts once
/// every operation added before it has called its `done`, so each one finds the state that the ones
/// before it left, as if they had all run synchronously. An operation calls `done` once, from inside
/// itself or later from one of its completions; one that never calls it holds up the ones after it.
///
/// Not thread-safe: it belongs to the thread or queue of its owner, where `add` is called and where
/// `done` must be called too. Destroying it drops the operations that have not started; a `done`
/// called afterwards does nothing.
class SerialOperations {
public:
    using Operation = std::function<void(Task done)>;

    SerialOperations();
    ~SerialOperations();
    SerialOperations(const SerialOperations&) = delete;
    SerialOperations& operator=(const SerialOperations&) = delete;

    /// Starts `operation` at once when no operation is under way, else after the ones before it.
    void add(Operation operation);

    /// True while an operation is under way or waiting for its turn.
    [[nodiscard]] bool busy() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace corvale
