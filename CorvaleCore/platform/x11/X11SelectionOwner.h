#pragma once

#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11IncrementalTransfers.h"
#include "CorvaleCore/platform/x11/X11OwnerChanges.h"
#include "CorvaleCore/platform/x11/X11RequestorTurns.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace corvale::x11 {

/// This process's owner of one X11 selection: one connection, kept for as long as the process
/// writes that selection, whose window takes the selection for each new offer and serves its targets
/// to every reader until the next offer or another client takes it. Data larger than one request
/// allows goes out through INCR, to several readers at once (within the bounds of
/// `X11IncrementalTransfers`). Answers TARGETS and TIMESTAMP and refuses MULTIPLE and every unknown
/// target. The connection also reports every owner change of the selection (XFixes).
///
/// Taking the selection needs a server timestamp, which the server gives as the time of a property
/// change on the owner's window: `offer` asks for it and returns at once, and the batch that
/// receives it takes the selection and completes the offer. Offers complete in the order they were
/// made; an offer that the server leaves unanswered is ended by whoever drives the owner
/// (`abandonOffer`).
///
/// Serving goes in bounded batches, so that whoever drives the owner can look up between them. Each
/// request and each INCR chunk waits its turn in the queue of the reader's X client
/// (`X11RequestorTurns`), so a client that floods the owner with requests, from however many windows,
/// delays another reader by one piece of work per turn. A client that already has
/// `waitingWorkPerClient` pieces of work waiting is flooding: each further request of it drops its
/// oldest waiting work unanswered (an INCR chunk dropped so ends its transfer). Answering every
/// request of a flood would cost the server as much as the flood itself, and the owner could then
/// no longer read events as fast as they come; reading them quickly is what keeps the events of
/// other readers, and the timestamp of the next offer, from waiting behind a backlog. Dropping the
/// oldest rather than the newest work matters when the server gives a departed flooder's client id
/// to a new client: its requests then share the flooder's queue, and still get their turn.
///
/// A new offer, or another client taking the selection, drops the targets and with them the data;
/// INCR transfers that readers had already started go on to their end or stall, each keeping only
/// the data it sends.
///
/// Thread rules: made on any thread, then used by the one thread or queue that drives it
/// (`X11SelectionService`); completions are called there.
class X11SelectionOwner {
public:
    using Clock = std::chrono::steady_clock;
    /// How an offer ended: the owner change that made this owner's window the owner, or why not.
    using OfferCompletion = std::function<void(Result<X11OwnerChange> taken)>;
    /// Names an offer for `abandonOffer`.
    using OfferSerial = std::uint64_t;

    /// What a batch did.
    struct Batch {
        /// Events or work are left for the next batch; when false, the owner may wait for its
        /// descriptor or its next deadline.
        bool workLeft = false;
        /// The batch received owner changes of the selection (this owner's own included).
        bool ownerChanged = false;

        bool operator==(const Batch&) const = default;
    };

    /// Pieces of work of one client that may wait for their turn.
    static constexpr std::size_t waitingWorkPerClient = 32;
    /// Events taken in per batch. Taking one in is cheap, so a flood is read quickly, and the bound
    /// keeps a batch short when events arrive without end.
    static constexpr std::size_t eventsPerBatch = 1024;
    /// Pieces of work done per batch; each writes at most one INCR chunk.
    static constexpr std::size_t workPerBatch = 16;

    /// Connects to $DISPLAY for `selection` ("CLIPBOARD" or "PRIMARY") and subscribes to its owner
    /// changes; offers nothing yet. Fails (domain `ErrorDomain::x11`) when no display is reachable
    /// or it lacks XFixes.
    [[nodiscard]] static Result<std::unique_ptr<X11SelectionOwner>> open(std::string_view selection);
    ~X11SelectionOwner();
    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

    /// Asks to own the selection for `targets`. Returns at once; a later batch calls `completion`
    /// with the owner change that gave this owner the selection, or with an X11 error when the
    /// server did not make it the owner.
    OfferSerial offer(std::vector<ServedTarget> targets, OfferCompletion completion);

    /// Ends the offer `serial` with the error that the server did not answer, when it still waits
    /// for its timestamp; the timestamp, should it come after all, then takes nothing.
    void abandonOffer(OfferSerial serial);

    /// Ends every waiting offer with `error`; for a connection that broke.
    void abandonEveryOffer(const Error& error);

    /// One batch: takes in at most `eventsPerBatch` events, completes the offers whose timestamp
    /// came, does at most `workPerBatch` pieces of work, ends stalled transfers and sends what it
    /// wrote.
    Batch serveBatch();

    /// Readable when events arrive.
    [[nodiscard]] int descriptor() const;

    /// When a running transfer stalls, so that the next batch ends it; nothing when none runs.
    [[nodiscard]] std::optional<Clock::time_point> nextDeadline() const;

    /// True once the connection broke; nothing more is served.
    [[nodiscard]] bool isBroken() const { return connection_->hasError(); }

    /// The error of a broken connection.
    [[nodiscard]] Error lostError() const { return connection_->lostError(); }

private:
    struct Target {
        xcb_atom_t target;
        xcb_atom_t replyType;
        std::shared_ptr<const Bytes> data;
    };
    /// An offer waiting for the timestamp of its property change; its completion is empty once it
    /// was abandoned.
    struct PendingOffer {
        OfferSerial serial;
        std::vector<Target> targets;
        OfferCompletion completion;
    };
    /// The next chunk of the transfer under `key`, if that is still the transfer with `serial`.
    struct Chunk {
        X11IncrementalTransfers::Key key;
        std::uint64_t serial;
    };
    using Work = std::variant<xcb_selection_request_event_t, Chunk>;

    X11SelectionOwner(std::unique_ptr<X11Connection> connection, X11OwnerChanges ownerChanges,
                      std::string selectionName);

    /// Takes in one event; true when it was an owner change of the selection.
    bool takeIn(const xcb_generic_event_t& event);
    void take(PendingOffer offer, xcb_timestamp_t time);
    void dropTargets();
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
    const X11OwnerChanges ownerChanges_;
    const std::string selectionName_;
    const xcb_atom_t selection_;
    const xcb_atom_t timestampProperty_;
    const xcb_atom_t targetsAtom_;
    const xcb_atom_t timestampAtom_;
    const xcb_atom_t incrAtom_;
    const std::uint32_t resourceIdMask_;
    const std::size_t chunkBytes_;
    /// The time of the selection this owner holds or last held.
    xcb_timestamp_t time_ = 0;
    std::vector<Target> targets_;
    /// The answer to TARGETS.
    std::vector<xcb_atom_t> offered_;
    bool ownsSelection_ = false;
    std::deque<PendingOffer> offers_;
    OfferSerial nextOffer_ = 1;
    X11IncrementalTransfers transfers_;
    X11RequestorTurns<Work> turns_;
    /// An event that arrived while the last batch was writing; the next batch takes it in first.
    XcbReply<xcb_generic_event_t> heldEvent_;
};

}  // namespace corvale::x11
