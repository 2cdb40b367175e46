#pragma once

#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11IncrementalTransfers.h"
#include "CorvaleCore/platform/x11/X11RequestorTurns.h"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace corvale::x11 {

/// Owns an X11 selection through a connection of its own and serves its targets to every reader
/// until it loses the selection. Data larger than one request allows goes out through INCR, to
/// several readers at once (within the bounds of `X11IncrementalTransfers`). Answers TARGETS and
/// TIMESTAMP and refuses MULTIPLE and every unknown target.
///
/// Serving goes in bounded batches, so that whoever drives the owner can look up between them. Each
/// request and each INCR chunk waits its turn in the queue of the reader's X client
/// (`X11RequestorTurns`), so a client that floods the owner with requests, from however many windows,
/// delays another reader by one piece of work per turn. A client that already has
/// `waitingWorkPerClient` pieces of work waiting is flooding: each further request of it drops its
/// oldest waiting work unanswered (an INCR chunk dropped so ends its transfer). Answering every
/// request of a flood would cost the server as much as the flood itself, and the owner could then
/// no longer read events as fast as they come; reading them quickly is what keeps the events of
/// other readers from waiting behind a backlog. Dropping the oldest rather than the newest work
/// matters when the server gives a departed flooder's client id to a new client: its requests
/// then share the flooder's queue, and still get their turn.
///
/// Losing the selection, to another client or because the pasteboard wrote again (`retire`), drops
/// the targets and with them the data; INCR transfers that readers had already started go on to
/// their end or stall, each keeping only the data it sends.
///
/// Thread rules: `start` runs on the caller's thread and returns once the server has made this
/// client the owner; from then on the owner belongs to the one thread that serves it
/// (`X11SelectionService`).
class X11SelectionOwner {
public:
    using Clock = std::chrono::steady_clock;

    /// Pieces of work of one client that may wait for their turn.
    static constexpr std::size_t waitingWorkPerClient = 32;
    /// Events taken in per batch. Taking one in is cheap, so a flood is read quickly, and the bound
    /// keeps a batch short when events arrive without end.
    static constexpr std::size_t eventsPerBatch = 1024;
    /// Pieces of work done per batch; each writes at most one INCR chunk.
    static constexpr std::size_t workPerBatch = 16;

    /// Takes `selection` ("CLIPBOARD" or "PRIMARY") for `targets`. Fails (domain `ErrorDomain::x11`)
    /// when no display is reachable or the server does not make this client the owner.
    [[nodiscard]] static Result<std::unique_ptr<X11SelectionOwner>> start(std::string_view selection,
                                                                          std::vector<ServedTarget> targets);
    ~X11SelectionOwner();
    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

    /// One batch: takes in at most `eventsPerBatch` events, does at most `workPerBatch` pieces of
    /// work, ends stalled transfers and sends what it wrote. True when events or work are left for
    /// the next batch; false when the owner may wait for its descriptor or its next deadline.
    bool serveBatch();

    /// Stops serving the selection, which another owner of the same pasteboard has taken.
    void retire();

    /// Readable when events arrive.
    [[nodiscard]] int descriptor() const;

    /// When a running transfer stalls, so that the next batch ends it; nothing when none runs.
    [[nodiscard]] std::optional<Clock::time_point> nextDeadline() const;

    /// True once nothing is left to serve: the selection is lost and no transfer runs, or the
    /// connection broke.
    [[nodiscard]] bool isFinished() const;

private:
    struct Target {
        xcb_atom_t target;
        xcb_atom_t replyType;
        std::shared_ptr<const Bytes> data;
    };
    /// The next chunk of the transfer under `key`, if that is still the transfer with `serial`.
    struct Chunk {
        X11IncrementalTransfers::Key key;
        std::uint64_t serial;
    };
    using Work = std::variant<xcb_selection_request_event_t, Chunk>;

    X11SelectionOwner(std::unique_ptr<X11Connection> connection, xcb_atom_t selection, xcb_timestamp_t time,
                      std::vector<Target> targets);

    void takeIn(const xcb_generic_event_t& event);
    void queueRequest(const xcb_selection_request_event_t& request);
    void queueChunk(const xcb_property_notify_event_t& notify);
    void answer(const xcb_selection_request_event_t& request);
    void startTransfer(const xcb_selection_request_event_t& request, xcb_atom_t property, const Target& target);
    void sendChunk(const Chunk& chunk);
    /// Stops watching the windows of ended transfers that no other transfer uses.
    void forget(const std::vector<X11IncrementalTransfers::Key>& ended);
    /// Tells the reader where its answer is; `XCB_ATOM_NONE` refuses.
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property);
    [[nodiscard]] std::uint32_t clientOf(xcb_window_t window) const;

    const std::unique_ptr<X11Connection> connection_;
    const xcb_atom_t selection_;
    const xcb_timestamp_t time_;
    const xcb_atom_t targetsAtom_;
    const xcb_atom_t timestampAtom_;
    const xcb_atom_t incrAtom_;
    const std::uint32_t resourceIdMask_;
    const std::size_t chunkBytes_;
    std::vector<Target> targets_;
    /// The answer to TARGETS.
    std::vector<xcb_atom_t> offered_;
    bool ownsSelection_ = true;
    X11IncrementalTransfers transfers_;
    X11RequestorTurns<Work> turns_;
    /// An event that arrived while the last batch was writing; the next batch takes it in first.
    XcbReply<xcb_generic_event_t> heldEvent_;
};

}  // namespace corvale::x11
