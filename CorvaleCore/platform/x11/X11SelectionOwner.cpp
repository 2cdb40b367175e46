/*
 * Owns an X selection and serves its data to other clients. An offer first provokes a property
 * change to learn the server's time; when the notification arrives, serveBatch() takes the
 * selection with that time and publishes the targets. Requests from readers are queued per client
 * and answered in turns, small data in one property and large data in chunks that the reader asks
 * for one by one. The caller has to keep calling serveBatch(), since offers, answers and stalled
 * transfers move on only there.
 */
#include "CorvaleCore/platform/x11/X11SelectionOwner.h"

#include "CorvaleCore/runtime/Localization.h"

#include <algorithm>
#include <limits>

namespace corvale::x11 {

namespace {

constexpr LocalizedText serverSilent{"X11SelectionOwnerIntl", "serverSilent",
                                     "The X server did not answer while taking the selection \u201c%1$s\u201d.",
                                     "X11SelectionOwner: serverSilent. Arguments: selection."};
constexpr LocalizedText selectionRefused{
    "X11SelectionOwnerIntl", "selectionRefused",
    "The X server did not make Corvale the owner of the selection \u201c%1$s\u201d.",
    "X11SelectionOwner: selectionRefused. Arguments: selection."};
const LocalizedTextTable table{&serverSilent, &selectionRefused};

// The high bit marks events sent by another client; without the mask they would match no case.
constexpr std::uint8_t eventTypeMask = 0x7f;
/// INCR chunks stay well below the request limit and small enough to interleave several readers.
constexpr std::size_t largestChunkBytes = 1 << 20;
constexpr std::string_view timestampPropertyName = "CORVALE_TIMESTAMP";

}  // namespace

Result<std::unique_ptr<X11SelectionOwner>> X11SelectionOwner::open(std::string_view selection) {
    auto connection = X11Connection::open();
    if (!connection) return fail(connection.error());
    const std::string_view names[] = {timestampPropertyName, "TARGETS", "TIMESTAMP", "INCR"};
    auto ownerChanges = X11OwnerChanges::subscribe(**connection, selection, names);
    if (!ownerChanges) return fail(ownerChanges.error());
    return std::unique_ptr<X11SelectionOwner>(
        new X11SelectionOwner(*std::move(connection), *ownerChanges, std::string(selection)));
}

// The connection parameter is empty once moved from, so later initialisers read connection_
// instead. A chunk is the smaller of 1 MiB and half the largest request: a limit of 256 KiB gives
// chunks of 128 KiB, a limit of 16 MiB gives 1 MiB.
X11SelectionOwner::X11SelectionOwner(std::unique_ptr<X11Connection> connection, X11OwnerChanges ownerChanges,
                                     std::string selectionName)
    : connection_(std::move(connection)),
      ownerChanges_(ownerChanges),
      selectionName_(std::move(selectionName)),
      selection_(ownerChanges.selection()),
      timestampProperty_(connection_->atom(timestampPropertyName)),
      targetsAtom_(connection_->atom("TARGETS")),
      timestampAtom_(connection_->atom("TIMESTAMP")),
      incrAtom_(connection_->atom("INCR")),
      resourceIdMask_(xcb_get_setup(connection_->get())->resource_id_mask),
      chunkBytes_(std::min(largestChunkBytes, connection_->maximumRequestBytes() / 2)),
      transfers_(resourceIdMask_) {}

X11SelectionOwner::~X11SelectionOwner() = default;

// Only starts the offer: the selection changes hands later, in take(), and the completion tells
// how that went. Until then, the targets of an earlier offer stay in force.
X11SelectionOwner::OfferSerial X11SelectionOwner::offer(std::vector<ServedTarget> served, OfferCompletion completion) {
    std::vector<std::string_view> names;
    for (const ServedTarget& target : served) {
        names.push_back(target.target);
        names.push_back(target.replyType);
    }
    const std::vector<xcb_atom_t> atoms = connection_->atoms(names);
    std::vector<Target> targets;
    targets.reserve(served.size());
    // Each target put two names in the list, so target 3 finds its own atom at index 6 and its
    // reply type at index 7.
    for (std::size_t index = 0; index < served.size(); ++index)
        targets.push_back({atoms[2 * index], atoms[2 * index + 1], std::move(served[index].data)});
    // Appending nothing changes nothing but still reports the change, with the server's time.
    xcb_change_property(connection_->get(), XCB_PROP_MODE_APPEND, connection_->window(), timestampProperty_,
                        XCB_ATOM_INTEGER, 8, 0, nullptr);
    xcb_flush(connection_->get());
    // Offers must be queued in the order of their property changes, because notifications carry no
    // serial and are matched to the front of the line.
    const OfferSerial serial = nextOffer_++;
    offers_.push_back({serial, std::move(targets), std::move(completion)});
    return serial;
}

// Fails an offer that is still pending. An unknown, finished or already abandoned serial is
// ignored, so a completion is called at most once.
void X11SelectionOwner::abandonOffer(OfferSerial serial) {
    const auto found = std::ranges::find(offers_, serial, &PendingOffer::serial);
    if (found == offers_.end() || !found->completion) return;
    // It stays in line: the timestamp that answers its property change may still come.
    found->targets.clear();
    // Were offer 5 erased while 6 waits, the notification for 5 would be taken for that of 6. An
    // empty completion marks the entry as abandoned, and it is emptied before the call so that a
    // nested call finds nothing to do.
    std::exchange(found->completion,
                  nullptr)(fail(corvaleError(ErrorDomain::x11, localized(serverSilent, {selectionName_}))));
}

void X11SelectionOwner::abandonEveryOffer(const Error& error) {
    // The list is detached first, so a completion that makes a new offer does not change the list
    // being walked.
    for (PendingOffer& offer : std::exchange(offers_, {})) {
        if (offer.completion) offer.completion(fail(error));
    }
}

// Does a bounded amount of work: events first, then queued answers and chunks, then one flush. An
// offer or a loss read in this batch therefore takes effect before the requests queued with it are
// answered.
X11SelectionOwner::Batch X11SelectionOwner::serveBatch() {
    forget(transfers_.endStalled(Clock::now()));
    Batch batch;
    std::size_t events = 0;
    for (; events < eventsPerBatch; ++events) {
        // The held event left XCB's queue before those still in it, so it goes first to keep the
        // server's order.
        auto event = heldEvent_ ? std::move(heldEvent_) : connection_->pollEvent();
        if (!event) break;
        // takeIn() stands first because it must run for each event, even once a change has been
        // seen.
        batch.ownerChanged = takeIn(*event) || batch.ownerChanged;
    }
    for (std::size_t done = 0; done < workPerBatch; ++done) {
        auto work = turns_.pop();
        if (!work) break;
        if (const auto* request = std::get_if<xcb_selection_request_event_t>(&*work)) {
            answer(*request);
        } else {
            sendChunk(std::get<Chunk>(*work));
        }
    }
    xcb_connection_t* c = connection_->get();
    xcb_flush(c);
    // Writing may have read events off the socket; they would not wake a wait for the descriptor.
    heldEvent_.reset(xcb_poll_for_queued_event(c));
    // A full batch of events may have stopped at the limit with more waiting, so it counts as work
    // left.
    batch.workLeft = heldEvent_ || events == eventsPerBatch || !turns_.empty();
    return batch;
}

int X11SelectionOwner::descriptor() const { return xcb_get_file_descriptor(connection_->get()); }

// Stalled transfers are ended only by serveBatch(), so a caller that sleeps on the descriptor
// needs this time to wake up for them.
std::optional<X11SelectionOwner::Clock::time_point> X11SelectionOwner::nextDeadline() const {
    return transfers_.nextStall();
}

// Returns whether the event reports an owner change. Requests and chunks are only queued here,
// while offers and losses act at once.
bool X11SelectionOwner::takeIn(const xcb_generic_event_t& event) {
    switch (event.response_type & eventTypeMask) {
        case XCB_SELECTION_REQUEST:
            queueRequest(reinterpret_cast<const xcb_selection_request_event_t&>(event));
            return false;
        case XCB_SELECTION_CLEAR: {
            const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
            // A clear older than the selection this owner took since tells of a loss already made good.
            if (clear.selection == selection_ && clear.time >= time_) dropTargets();
            return false;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            // Changes on this owner's window answer offers; those on readers' windows drive
            // transfers.
            if (notify.window == connection_->window() && notify.atom == timestampProperty_) {
                // Each property change of an offer brings one notification, in the order of the offers.
                if (!offers_.empty()) {
                    PendingOffer offer = std::move(offers_.front());
                    offers_.pop_front();
                    // An abandoned offer uses up its notification without taking the selection.
                    if (offer.completion) take(std::move(offer), notify.time);
                }
            } else {
                queueChunk(notify);
            }
            return false;
        }
        default:
            // Errors about readers that went away, and unrelated events.
            return ownerChanges_.isOwnerChange(event);
    }
}

// Takes the selection at the time of the property change. The server silently ignores a claim
// whose time is older than the last change of owner, so the owner is asked for afterwards to learn
// whether it worked.
void X11SelectionOwner::take(PendingOffer offer, xcb_timestamp_t time) {
    xcb_connection_t* c = connection_->get();
    xcb_set_selection_owner(c, connection_->window(), selection_, time);
    // Events that arrive meanwhile wait in the connection for the next batch.
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    // A missing reply, from an error or a broken connection, counts as a refusal. The targets and
    // the time of an earlier offer are left as they were.
    if (!owner || owner->owner != connection_->window()) {
        offer.completion(fail(corvaleError(ErrorDomain::x11, localized(selectionRefused, {selectionName_}))));
        return;
    }
    targets_ = std::move(offer.targets);
    // These two are answered by the owner itself, so they are listed although no offer contains
    // them.
    offered_ = {targetsAtom_, timestampAtom_};
    for (const Target& target : targets_)
        offered_.push_back(target.target);
    time_ = time;
    ownsSelection_ = true;
    // Called last, so that the completion finds the new state in place.
    offer.completion(X11OwnerChange{connection_->window(), time});
}

// Gives the memory back too. Running transfers carry their own copy of the data pointer and can go
// on to the end.
void X11SelectionOwner::dropTargets() {
    ownsSelection_ = false;
    targets_.clear();
    targets_.shrink_to_fit();
    offered_.clear();
}

void X11SelectionOwner::queueRequest(const xcb_selection_request_event_t& request) {
    // A client with that much work waiting floods the owner: its oldest work goes undone.
    const auto dropped = turns_.push(clientOf(request.requestor), request, waitingWorkPerClient);
    const auto* chunk = dropped ? std::get_if<Chunk>(&*dropped) : nullptr;
    const auto* transfer = chunk != nullptr ? transfers_.find(chunk->key) : nullptr;
    // A dropped chunk leaves its transfer with chunkDue set, so later deletions would be ignored
    // and it would never move on; it is ended instead. The serial guards a newer transfer that has
    // the same window and property.
    if (transfer != nullptr && transfer->serial == chunk->serial) {
        transfers_.end(chunk->key);
        forget({chunk->key});
    }
}

void X11SelectionOwner::queueChunk(const xcb_property_notify_event_t& notify) {
    // The reader asks for each chunk by deleting the property that held the last one.
    if (notify.state != XCB_PROPERTY_DELETE) return;
    const X11IncrementalTransfers::Key key{notify.window, notify.atom};
    X11IncrementalTransfers::Transfer* transfer = transfers_.find(key);
    // While a chunk is due, further deletions are ignored; sendChunk() clears the flag.
    if (transfer == nullptr || transfer->chunkDue) return;
    transfer->chunkDue = true;
    // Not bounded here: each transfer has one chunk waiting at most.
    (void)turns_.push(clientOf(notify.window), Chunk{key, transfer->serial}, std::numeric_limits<std::size_t>::max());
}

// Answers one request by writing the property first and notifying second, since the reader fetches
// the property as soon as it is told. A notification that names no property is a refusal.
void X11SelectionOwner::answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = connection_->get();
    // Obsolete readers name no property; the target then serves as the property.
    const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    // A request from before the selection was taken was meant for the earlier owner: with a
    // selection taken at 500, time 450 is refused and 500 is served.
    const bool validTime = request.time == XCB_CURRENT_TIME || request.time >= time_;
    if (!ownsSelection_ || request.selection != selection_ || !validTime) {
        notify(request, XCB_ATOM_NONE);
    } else if (request.target == targetsAtom_) {
        // With format 32 the length counts atoms, not bytes.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(offered_.size()), offered_.data());
        notify(request, property);
    } else if (request.target == timestampAtom_) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &time_);
        notify(request, property);
    } else if (const auto found = std::ranges::find(targets_, request.target, &Target::target);
               found == targets_.end()) {
        notify(request, XCB_ATOM_NONE);
    } else if (found->data->size() > chunkBytes_) {
        startTransfer(request, property, *found);
    } else {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, found->replyType, 8,
                            static_cast<std::uint32_t>(found->data->size()), found->data->data());
        notify(request, property);
    }
}

void X11SelectionOwner::startTransfer(const xcb_selection_request_event_t& request, xcb_atom_t property,
                                      const Target& target) {
    xcb_connection_t* c = connection_->get();
    // The reader asks for each chunk by deleting the property, which we watch.
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The deletions must be watched before the reader is notified, or its first one could be
    // missed and the transfer would never start moving.
    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &eventMask);
    // The size announced is a lower bound, so data beyond the 32-bit range may be announced as the
    // largest value.
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(target.data->size(), UINT32_MAX));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incrAtom_, 32, 1, &size);
    // Starting may end other transfers. The new one is registered by the time forget() looks, so a
    // window they share stays watched.
    forget(transfers_.start({request.requestor, property}, {target.replyType, target.data, 0, Clock::now()}));
    notify(request, property);
}

// Writes the next piece into the property and moves the offset on. With chunks of 1 MiB, 2.5 MiB
// of data goes out as 1, 1 and 0.5 MiB, then as an empty chunk.
void X11SelectionOwner::sendChunk(const Chunk& chunk) {
    X11IncrementalTransfers::Transfer* transfer = transfers_.find(chunk.key);
    if (transfer == nullptr || transfer->serial != chunk.serial) return;  // ended while it waited
    const Bytes& data = *transfer->data;
    // Once everything is sent the difference is 0, which makes the empty chunk without a special
    // case.
    const std::size_t length = std::min(chunkBytes_, data.size() - transfer->offset);
    xcb_change_property(connection_->get(), XCB_PROP_MODE_REPLACE, chunk.key.requestor, chunk.key.property,
                        transfer->replyType, 8, static_cast<std::uint32_t>(length), data.data() + transfer->offset);
    transfer->offset += length;
    // The stall time counts from the last chunk written, so a slow reader that keeps asking is not
    // cut off.
    transfer->lastProgress = Clock::now();
    transfer->chunkDue = false;
    // The zero-length chunk after the last one ends the transfer.
    if (length == 0) {
        transfers_.end(chunk.key);
        forget({chunk.key});
    }
}

// Stops watching the windows of ended transfers. The event mask belongs to the window, not to a
// property, so it stays while another transfer runs for the same window. Call this after the
// transfer has been removed, or it would still count as running.
void X11SelectionOwner::forget(const std::vector<X11IncrementalTransfers::Key>& ended) {
    for (const auto& key : ended) {
        if (transfers_.runsFor(key.requestor)) continue;
        const std::uint32_t noEvents = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection_->get(), key.requestor, XCB_CW_EVENT_MASK, &noEvents);
    }
}

void X11SelectionOwner::notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    // Sent events are 32 bytes long, more than the notify structure holds.
    union {
        xcb_selection_notify_event_t notify;
        char bytes[32];
    } event{};
    // Time, selection and target are echoed so that the reader can match the answer to its
    // request.
    event.notify.response_type = XCB_SELECTION_NOTIFY;
    event.notify.time = request.time;
    event.notify.requestor = request.requestor;
    event.notify.selection = request.selection;
    event.notify.target = request.target;
    event.notify.property = property;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever that client selected.
    xcb_send_event(connection_->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.bytes);
}

// Ids of one client differ only in the bits of the mask, so several windows of a reader share one
// turn and one limit.
std::uint32_t X11SelectionOwner::clientOf(xcb_window_t window) const {
    return requestorClient(window, resourceIdMask_);
}

}  // namespace corvale::x11
