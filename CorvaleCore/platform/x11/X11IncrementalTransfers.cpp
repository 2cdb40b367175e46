/*
 * Keeps the running transfers in a map ordered by window and then property, so that those of one
 * client form a single range. Starting a transfer first makes room, within the client's range if
 * that is full, otherwise among all. Waiting and stalling are both judged by `lastProgress`, which
 * this code only reads, so the caller must set it at the start and whenever a chunk is taken.
 */
#include "CorvaleCore/platform/x11/X11IncrementalTransfers.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace corvale::x11 {

std::vector<X11IncrementalTransfers::Key> X11IncrementalTransfers::start(Key key, Transfer transfer) {
    // Goes first, so that a replaced transfer neither counts towards the limits nor is reported as
    // ended.
    transfers_.erase(key);
    std::vector<Key> ended;
    const auto [first, last] = clientTransfers(key.requestor);
    // A client at its limit gives up one of its own, which frees a place in the total as well, so
    // one removal is enough.
    if (static_cast<std::size_t>(std::distance(first, last)) >= perClientLimit) {
        const auto oldest = longestWaiting(first, last);
        ended.push_back(oldest->first);
        transfers_.erase(oldest);
    } else if (transfers_.size() >= totalLimit) {
        const auto oldest = longestWaiting(transfers_.begin(), transfers_.end());
        ended.push_back(oldest->first);
        transfers_.erase(oldest);
    }
    transfer.serial = nextSerial_++;
    transfers_.insert_or_assign(key, std::move(transfer));
    return ended;
}

X11IncrementalTransfers::Transfer* X11IncrementalTransfers::find(Key key) {
    const auto found = transfers_.find(key);
    // Points into the map, so it is valid only until this transfer is ended or replaced.
    return found == transfers_.end() ? nullptr : &found->second;
}

void X11IncrementalTransfers::end(Key key) { transfers_.erase(key); }

std::vector<X11IncrementalTransfers::Key> X11IncrementalTransfers::endStalled(Clock::time_point now) {
    std::vector<Key> ended;
    std::erase_if(transfers_, [&](const auto& entry) {
        // Includes the exact moment, so that a call at the time `nextStall` gave does end that
        // transfer.
        const bool stalled = now - entry.second.lastProgress >= stallTimeout;
        if (stalled) ended.push_back(entry.first);
        return stalled;
    });
    return ended;
}

std::optional<X11IncrementalTransfers::Clock::time_point> X11IncrementalTransfers::nextStall() const {
    std::optional<Clock::time_point> first;
    for (const auto& [key, transfer] : transfers_) {
        const auto stall = transfer.lastProgress + stallTimeout;
        if (!first || stall < *first) first = stall;
    }
    return first;
}

bool X11IncrementalTransfers::runsFor(xcb_window_t requestor) const {
    // Property 0 sorts before any other, so this finds the window's first transfer or, if it has
    // none, a later window's.
    const auto found = transfers_.lower_bound({requestor, 0});
    return found != transfers_.end() && found->first.requestor == requestor;
}

std::pair<X11IncrementalTransfers::Transfers::iterator, X11IncrementalTransfers::Transfers::iterator>
X11IncrementalTransfers::clientTransfers(xcb_window_t requestor) {
    const std::uint32_t client = requestorClient(requestor, resourceIdMask_);
    // With a mask of 0x1fffff, window 0x2000005 belongs to client 0x2000000, whose range runs to
    // window 0x21fffff with the highest property.
    return {transfers_.lower_bound({client, 0}),
            transfers_.upper_bound({client | resourceIdMask_, std::numeric_limits<xcb_atom_t>::max()})};
}

X11IncrementalTransfers::Transfers::iterator X11IncrementalTransfers::longestWaiting(Transfers::iterator first,
                                                                                     Transfers::iterator last) {
    // The range must not be empty, as callers use the result unchecked; among equals the lowest
    // key is chosen.
    return std::min_element(first, last, [](const auto& left, const auto& right) {
        return left.second.lastProgress < right.second.lastProgress;
    });
}

}  // namespace corvale::x11
