#pragma once

#include "CorvaleCore/runtime/Bytes.h"

#include <xcb/xproto.h>

#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvale::x11 {

/// The X client that made a window: the bits of the window id that the client did not choose.
/// `resourceIdMask` comes from the connection setup and is the same for every client of a server.
[[nodiscard]] constexpr std::uint32_t requestorClient(xcb_window_t window, std::uint32_t resourceIdMask) {
    return window & ~resourceIdMask;
}

/// The INCR transfers one selection owner runs, each keyed by the reader's window and property.
///
/// Bounded, so that no reader can make the owner hold or search much: the windows of one X client
/// run at most `perClientLimit` transfers, all clients together at most `totalLimit`. Starting one
/// more ends the transfer that has waited longest for its reader, of that client first, so a reader
/// that never takes its chunks loses its slot to one that does. A transfer whose reader takes no
/// chunk for `stallTimeout` is ended as well. Finding a transfer costs O(log n); making room and
/// ending stalled transfers look at no more than `totalLimit` transfers.
///
/// Each transfer shares the bytes it sends with the owner's targets, so a transfer keeps its data
/// alive after the owner dropped its own reference, and no longer.
///
/// Not thread-safe: used by the thread that serves its owner.
class X11IncrementalTransfers {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t perClientLimit = 4;
    static constexpr std::size_t totalLimit = 64;
    static constexpr std::chrono::seconds stallTimeout{10};

    struct Key {
        xcb_window_t requestor = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;

        auto operator<=>(const Key&) const = default;
    };

    struct Transfer {
        xcb_atom_t replyType = XCB_ATOM_NONE;
        std::shared_ptr<const Bytes> data;
        /// The bytes sent so far.
        std::size_t offset = 0;
        /// When the transfer started or its reader last took a chunk.
        Clock::time_point lastProgress;
        /// Tells this transfer from an earlier one under the same key.
        std::uint64_t serial = 0;
        /// The reader took the last chunk and the next one is waiting its turn.
        bool chunkDue = false;
    };

    explicit X11IncrementalTransfers(std::uint32_t resourceIdMask) : resourceIdMask_(resourceIdMask) {}

    /// Starts a transfer under `key`, in place of one already running there, and gives it a new
    /// serial. Returns the keys of the transfers ended to make room.
    std::vector<Key> start(Key key, Transfer transfer);

    /// The transfer under `key`, or nothing.
    [[nodiscard]] Transfer* find(Key key);

    void end(Key key);

    /// Ends every transfer whose reader took no chunk since `now - stallTimeout`; returns their keys.
    std::vector<Key> endStalled(Clock::time_point now);

    /// When the first running transfer stalls; nothing when none runs.
    [[nodiscard]] std::optional<Clock::time_point> nextStall() const;

    /// True while a transfer to `requestor` runs.
    [[nodiscard]] bool runsFor(xcb_window_t requestor) const;

    [[nodiscard]] bool empty() const { return transfers_.empty(); }
    [[nodiscard]] std::size_t size() const { return transfers_.size(); }

private:
    using Transfers = std::map<Key, Transfer>;

    /// The transfers of the client that made `requestor`: one range, as a client's window ids are
    /// contiguous.
    [[nodiscard]] std::pair<Transfers::iterator, Transfers::iterator> clientTransfers(xcb_window_t requestor);
    /// The transfer in `[first, last)` that has waited longest for its reader.
    [[nodiscard]] static Transfers::iterator longestWaiting(Transfers::iterator first, Transfers::iterator last);

    const std::uint32_t resourceIdMask_;
    Transfers transfers_;
    std::uint64_t nextSerial_ = 1;
};

}  // namespace corvale::x11
