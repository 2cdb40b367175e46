#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace corvale::x11 {

/// Work waiting for a selection owner, one queue per requestor client, taken in turns: each client
/// with waiting work gets one piece done per turn, so a client that floods the owner delays every
/// other client by at most one piece of its own. Pushing and taking cost O(log c) in the number of
/// clients with waiting work. Not thread-safe: used by the thread that serves the owner.
template <typename Work>
class X11RequestorTurns {
public:
    void push(std::uint32_t client, Work work) {
        auto& queue = queues_[client];
        if (queue.empty()) turns_.push_back(client);
        queue.push_back(std::move(work));
    }

    /// The number of pieces of work waiting for `client`.
    [[nodiscard]] std::size_t waitingFor(std::uint32_t client) const {
        const auto found = queues_.find(client);
        return found == queues_.end() ? 0 : found->second.size();
    }

    /// The next piece of work: the oldest one of the client whose turn it is.
    [[nodiscard]] std::optional<Work> pop() {
        if (turns_.empty()) return std::nullopt;
        const std::uint32_t client = turns_.front();
        turns_.pop_front();
        const auto queue = queues_.find(client);
        Work work = std::move(queue->second.front());
        queue->second.pop_front();
        if (queue->second.empty()) {
            queues_.erase(queue);
        } else {
            turns_.push_back(client);
        }
        return work;
    }

    [[nodiscard]] bool empty() const { return turns_.empty(); }

private:
    std::map<std::uint32_t, std::deque<Work>> queues_;
    /// Every client with waiting work, once, in the order of their turns.
    std::deque<std::uint32_t> turns_;
};

}  // namespace corvale::x11
