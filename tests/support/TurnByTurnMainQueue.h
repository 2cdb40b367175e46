#pragma once

#include "CorvaleCore/runtime/MainQueue.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace corvale::testing {

/// A main queue that runs one turn at a time, for rules that count turns ("applied on the next
/// turn", "shown at the latest on the fourth turn"): `runTurn` runs the tasks posted before it was
/// called, and those tasks' own posts wait for the next turn. Delays count as one turn; repeating
/// timers are not needed by its users and never fire. Test thread only.
class TurnByTurnMainQueue final : public MainQueue {
public:
    void post(Task task) override { pending_.push_back(std::move(task)); }
    void postAfter(Duration, Task task) override { pending_.push_back(std::move(task)); }
    [[nodiscard]] Subscription scheduleRepeating(Duration, Task) override { return Subscription(); }

    /// Runs one turn; returns how many tasks it ran.
    std::size_t runTurn() {
        auto turn = std::exchange(pending_, {});
        for (auto& task : turn)
            task();
        return turn.size();
    }

    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }

private:
    std::vector<Task> pending_;
};

}  // namespace corvale::testing
