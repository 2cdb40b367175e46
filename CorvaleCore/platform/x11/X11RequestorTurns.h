#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace corvale::x11 {

/// Work waiting for a selection owner, one queue per requestor client, taken in turns: each client
/// with waiting work gets one piece done per turn, so a client that floods the owner delays every
/// other client by at most one piece of its own, and the work waiting for one client is bounded.
/// Pushing and taking cost O(log c) in the number of clients with waiting work. Not thread-safe:
/// used by the thread that serves the owner.
template <typename Work>
class X11RequestorTurns {
public:
    /// Queues `work` for `client`. When `client` already has `limit` pieces of work waiting, its
    /// oldest one makes room and is returned.
    std::optional<Work> push(std::uint32_t client, Work work, std::size_t limit) {
        auto& queue = queues_[client];
        std::optional<Work> dropped;
        if (queue.empty()) {
            turns_.push_back(client);
        } else if (queue.size() >= limit) {
            dropped = std::move(queue.front());
            queue.pop_front();
        }
        queue.push_back(std::move(work));
        return dropped;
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
