/*
 * Fetches the contents of an X11 selection by having its owner place them on a property of the
 * reader's own window, and keeps a running count of the owner changes seen on the same connection.
 * Methods that depend on the count first drain queued events into it, then answer from that state
 * or run `transfer`, which requests a conversion, waits in `awaitEvent` and collects the result
 * with `takeProperty`. When the owner announces INCR, `incrementalTransfer` repeats the wait and
 * the take for each chunk. The private helpers take no lock and rely on the caller holding
 * `mutex_`, because transfers share one property and one event queue.
 */
#include "CorvaleCore/platform/x11/X11SelectionReader.h"

#include "CorvaleCore/platform/x11/X11IncrementalReception.h"

#include <algorithm>
#include <cstring>

namespace corvale::x11 {

namespace {

// The top bit of `response_type` marks events sent by a client with SendEvent, which is how
// SelectionNotify arrives. Masking it off makes 0x9f compare equal to XCB_SELECTION_NOTIFY (0x1f).
constexpr std::uint8_t eventTypeMask = 0x7f;
/// Large enough for any list of targets an honest owner offers.
constexpr std::uint64_t targetListByteLimit = 1 << 20;
/// What the first request for a property asks: small replies come whole with it (and it deletes
/// the property), larger ones need a second request for the rest. A property over the limit costs
/// at most this much of needless transfer.
constexpr std::uint64_t firstPropertyRequestBytes = 1 << 20;
constexpr std::string_view propertyName = "CORVALE_SELECTION";
constexpr std::string_view targetsName = "TARGETS";
constexpr std::string_view incrName = "INCR";

// Property requests give their length in 32-bit words. Rounding up keeps the tail (5 bytes give 2
// words, as do 8), and counts too large for the request's field are capped.
std::uint32_t wordsFor(std::uint64_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + 3) / 4, UINT32_MAX));
}

}  // namespace

Result<std::unique_ptr<X11SelectionReader>> X11SelectionReader::open(std::string_view selection,
                                                                     std::int64_t startingCount,
                                                                     std::span<const std::string_view> expectedNames) {
    auto connection = X11Connection::open();
    if (!connection) return fail(connection.error());
    // These join the caller's names in the round trip that `subscribe` makes, so the constructor's
    // `atom` lookups find them interned already.
    std::vector<std::string_view> names{propertyName, targetsName, incrName};
    names.insert(names.end(), expectedNames.begin(), expectedNames.end());
    auto ownerChanges = X11OwnerChanges::subscribe(**connection, selection, names);
    if (!ownerChanges) return fail(ownerChanges.error());
    return std::unique_ptr<X11SelectionReader>(
        new X11SelectionReader(*std::move(connection), *ownerChanges, startingCount));
}

// The atoms are looked up through `connection_`, not the parameter, which has been moved from by
// then. This relies on `connection_` being declared before the atom members.
X11SelectionReader::X11SelectionReader(std::unique_ptr<X11Connection> connection, X11OwnerChanges ownerChanges,
                                       std::int64_t startingCount)
    : connection_(std::move(connection)),
      ownerChanges_(ownerChanges),
      selection_(ownerChanges.selection()),
      property_(connection_->atom(propertyName)),
      targetsAtom_(connection_->atom(targetsName)),
      incrAtom_(connection_->atom(incrName)),
      changeCount_(startingCount) {}

// Both `processPendingEvents` and `awaitEvent` pass their events through here, so a change is
// counted whichever of them takes it off the queue. With a starting count of 10, the 64 remembered
// changes carry 11 to 74; the next one gets 75 and pushes out 11.
bool X11SelectionReader::countOwnerChange(const xcb_generic_event_t& event) {
    const std::optional<X11OwnerChange> change = ownerChanges_.ownerChange(event);
    if (!change) return false;
    ++changeCount_;
    recentChanges_.emplace_back(*change, changeCount_);
    if (recentChanges_.size() > rememberedChanges) recentChanges_.pop_front();
    return true;
}

void X11SelectionReader::processPendingEvents() {
    // Events that are not owner changes are dropped here, so this must not run between a
    // conversion request and the wait for its answer.
    while (auto event = connection_->pollEvent())
        countOwnerChange(*event);
}

std::int64_t X11SelectionReader::changeCount() {
    std::lock_guard lock(mutex_);
    processPendingEvents();
    return changeCount_;
}

void X11SelectionReader::synchronize() {
    // The connection itself is thread-safe: the answer waited for here queues every event sent
    // before it, which the lock then takes in.
    connection_->roundTrip();
    std::lock_guard lock(mutex_);
    processPendingEvents();
}

std::optional<std::int64_t> X11SelectionReader::countOfChange(const X11OwnerChange& change) {
    std::lock_guard lock(mutex_);
    processPendingEvents();
    // The search runs from the oldest entry, so of two equal changes the earlier count is
    // returned.
    const auto found = std::ranges::find(recentChanges_, change, &std::pair<X11OwnerChange, std::int64_t>::first);
    if (found == recentChanges_.end()) return std::nullopt;
    return found->second;
}

bool X11SelectionReader::hasOwner() {
    std::lock_guard lock(mutex_);
    xcb_connection_t* c = connection_->get();
    // A failed request reads as no owner. Owner-change events that arrive along with the reply are
    // not counted here; they stay queued for the next method that drains them.
    XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

std::optional<std::vector<std::string>> X11SelectionReader::targets() {
    std::lock_guard lock(mutex_);
    processPendingEvents();
    // A stored answer without names is reused as well: an owner that refused or did not answer in
    // time is not asked again until the count moves.
    if (listed_ && listed_->count == changeCount_) return listed_->names;
    // Kept apart because the transfer itself can advance `changeCount_`; comparing the two
    // afterwards shows whether the owner stayed the same.
    const std::int64_t count = changeCount_;
    const xcb_atom_t atomType = XCB_ATOM_ATOM;
    const Transfer reply = transfer(targetsAtom_, std::span(&atomType, 1), targetListByteLimit, count);
    std::optional<std::vector<std::string>> names;
    if (reply.content.data) {
        // An atom takes four bytes, and a trailing fragment is left out: 10 bytes give 2 atoms.
        std::vector<xcb_atom_t> atoms(reply.content.data->size() / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), reply.content.data->data(), atoms.size() * sizeof(xcb_atom_t));
        names = connection_->atomNames(atoms);
    }
    // A list read while the owner changed belongs to no count.
    if (changeCount_ == count) listed_ = ListedTargets{count, names};
    return names;
}

X11SelectionReader::SelectionData X11SelectionReader::read(std::string_view target,
                                                           std::span<const std::string> acceptedTypes,
                                                           std::uint64_t byteLimit, std::int64_t expectedCount) {
    std::lock_guard lock(mutex_);
    processPendingEvents();
    // If the count has already moved, the caller chose its target from an earlier owner's offer,
    // so the present owner is not asked.
    if (changeCount_ != expectedCount) return {};
    const xcb_atom_t targetAtom = connection_->atom(target);
    const std::vector<std::string_view> typeNames(acceptedTypes.begin(), acceptedTypes.end());
    const std::vector<xcb_atom_t> typeAtoms = connection_->atoms(typeNames);
    Transfer reply = transfer(targetAtom, typeAtoms, byteLimit, expectedCount);
    // Passing the content on keeps its over-limit flag, which lets the caller tell data that is
    // too large from no data at all.
    if (!reply.content.data) return {std::move(reply.content), {}};
    // The position found here also indexes `acceptedTypes`, so `typeAtoms` must hold one atom per
    // name in the same order.
    const auto accepted = std::ranges::find(typeAtoms, reply.type);
    if (accepted == typeAtoms.end()) return {};
    return {std::move(reply.content), acceptedTypes[static_cast<std::size_t>(accepted - typeAtoms.begin())]};
}

LimitedData X11SelectionReader::read(std::string_view target, std::uint64_t byteLimit, std::int64_t expectedCount) {
    const std::string ownType(target);
    // No lock is taken before this call, because the other overload locks `mutex_`, which is not
    // recursive.
    return read(target, std::span(&ownType, 1), byteLimit, expectedCount).content;
}

template <typename Predicate>
XcbReply<xcb_generic_event_t> X11SelectionReader::awaitEvent(std::chrono::steady_clock::time_point deadline,
                                                             std::int64_t expectedCount, Predicate isAwaited) {
    while (auto event = connection_->waitForEvent(deadline)) {
        if (countOwnerChange(*event)) {
            // Callers enter with the count equal to `expectedCount`, so the first owner change
            // ends the wait: with both at 7, it makes the count 8 and null is returned.
            if (changeCount_ != expectedCount) return nullptr;
            continue;
        }
        if (isAwaited(*event)) return event;
    }
    return nullptr;
}

X11SelectionReader::Transfer X11SelectionReader::transfer(xcb_atom_t target, std::span<const xcb_atom_t> acceptedTypes,
                                                          std::uint64_t byteLimit, std::int64_t expectedCount) {
    xcb_connection_t* c = connection_->get();
    const xcb_window_t window = connection_->window();
    // Removes any value an earlier transfer left behind, which could otherwise be taken for the
    // answer to this one.
    xcb_delete_property(c, window, property_);
    xcb_convert_selection(c, window, selection_, target, property_, XCB_CURRENT_TIME);
    // xcb only buffers requests, and the wait below expects no reply that would push them out.
    xcb_flush(c);

    const auto answer = awaitEvent(
        std::chrono::steady_clock::now() + progressTimeout, expectedCount, [&](const xcb_generic_event_t& event) {
            if ((event.response_type & eventTypeMask) != XCB_SELECTION_NOTIFY) return false;
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            return notify.requestor == window && notify.selection == selection_ && notify.target == target;
        });
    if (!answer) return {};
    // An owner that refuses the conversion still answers, but names no property.
    if (reinterpret_cast<const xcb_selection_notify_event_t&>(*answer).property == XCB_ATOM_NONE) return {};

    // An INCR announcement takes four bytes whatever the limit.
    constexpr std::uint64_t incrAnnouncementBytes = 4;
    bool exceedsLimit = false;
    // With a `byteLimit` of 2, four bytes are let through here so that an INCR announcement is
    // recognised. Ordinary data of 3 bytes then also gets past this call and is turned away by the
    // size check further down.
    auto reply = takeProperty(std::max(byteLimit, incrAnnouncementBytes), exceedsLimit);
    if (exceedsLimit) return {{std::nullopt, true}};
    if (!reply) return {};
    // Tested before the accepted types, since INCR describes how the data will come and not what
    // type it has.
    if (reply->type == incrAtom_) return incrementalTransfer(acceptedTypes, byteLimit, expectedCount);
    if (std::ranges::find(acceptedTypes, reply->type) == acceptedTypes.end()) return {};
    if (reply->data.size() > byteLimit) return {{std::nullopt, true}};
    return {{std::move(reply->data), false}, reply->type};
}

X11SelectionReader::Transfer X11SelectionReader::incrementalTransfer(std::span<const xcb_atom_t> acceptedTypes,
                                                                     std::uint64_t byteLimit,
                                                                     std::int64_t expectedCount) {
    // The INCR property is gone (taken above), which asks the owner for the first chunk. Each chunk
    // is a new value of the transfer property on the reader's window.
    const xcb_window_t window = connection_->window();
    // Taking a chunk deletes the property, which raises a PropertyNotify too. Without the check
    // for a new value, that event would lead to reading an absent property and end the transfer
    // early. The event for the INCR announcement itself precedes SelectionNotify, so the wait in
    // `transfer` has already dropped it.
    const auto isChunk = [&](const xcb_generic_event_t& event) {
        if ((event.response_type & eventTypeMask) != XCB_PROPERTY_NOTIFY) return false;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return notify.window == window && notify.atom == property_ && notify.state == XCB_PROPERTY_NEW_VALUE;
    };
    X11IncrementalReception reception(acceptedTypes, byteLimit);
    while (true) {
        // The deadline is set afresh for each chunk, so a long transfer may go on as long as the
        // owner keeps making progress.
        if (!awaitEvent(std::chrono::steady_clock::now() + progressTimeout, expectedCount, isChunk)) {
            deleteProperty();
            return {};
        }
        bool exceedsLimit = false;
        // The limit covers the sum of all chunks, so each one may only use what the earlier ones
        // left. Taking it also deletes the property, which tells the owner to send the next.
        auto chunk = takeProperty(reception.remainingBytes(), exceedsLimit);
        if (exceedsLimit) return {{std::nullopt, true}};
        if (!chunk) return {};
        switch (reception.receive(chunk->type, chunk->data)) {
            // `continue` here applies to the enclosing loop and goes back to waiting.
            case X11IncrementalReception::Progress::awaitingChunk:
                continue;
            case X11IncrementalReception::Progress::complete:
                return {{reception.takeData(), false}, reception.type()};
            case X11IncrementalReception::Progress::exceedsLimit:
                return {{std::nullopt, true}};
            case X11IncrementalReception::Progress::refused:
                return {};
        }
    }
}

std::optional<X11SelectionReader::Reply> X11SelectionReader::takeProperty(std::uint64_t byteLimit, bool& exceedsLimit) {
    xcb_connection_t* c = connection_->get();
    const xcb_window_t window = connection_->window();
    // The server deletes the property only with a request that reads it to its end.
    const std::uint64_t firstBytes = std::min(byteLimit, firstPropertyRequestBytes) + 1;
    // With a limit of 10, 11 bytes are wanted and 3 words (12 bytes) requested. A property of 11
    // bytes is read to its end and so deleted, yet is found too long below; one of 100 bytes
    // leaves 88 in `bytes_after` and stays on the window.
    XcbReply<xcb_get_property_reply_t> first(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, wordsFor(firstBytes)), nullptr));
    // The server reports type None for a property that does not exist.
    if (!first || first->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* firstData = static_cast<const std::uint8_t*>(xcb_get_property_value(first.get()));
    const std::size_t firstLength = static_cast<std::size_t>(xcb_get_property_value_length(first.get()));
    // The sum is made in 64 bits so that it cannot wrap, and it gives the full size without
    // fetching the rest.
    if (firstLength + std::uint64_t{first->bytes_after} > byteLimit) {
        if (first->bytes_after != 0) deleteProperty();
        exceedsLimit = true;
        return std::nullopt;
    }
    Reply reply{first->type, Bytes(firstData, firstData + firstLength)};
    if (first->bytes_after == 0) return reply;

    // The offset is counted in words too. Data remains only when the first request was filled
    // completely, so `firstLength` is a multiple of 4 and the division is exact: 1048580 bytes
    // read means going on at word 262145.
    XcbReply<xcb_get_property_reply_t> rest(xcb_get_property_reply(
        c,
        xcb_get_property(c, 1, window, property_, XCB_GET_PROPERTY_TYPE_ANY,
                         static_cast<std::uint32_t>(firstLength / 4), wordsFor(first->bytes_after)),
        nullptr));
    if (!rest) return std::nullopt;
    const std::size_t restLength = static_cast<std::size_t>(xcb_get_property_value_length(rest.get()));
    if (rest->bytes_after != 0 || rest->type != first->type || restLength != first->bytes_after) {
        // The owner replaced the property between the two requests: not what it announced.
        deleteProperty();
        return std::nullopt;
    }
    const auto* restData = static_cast<const std::uint8_t*>(xcb_get_property_value(rest.get()));
    reply.data.insert(reply.data.end(), restData, restData + restLength);
    return reply;
}

void X11SelectionReader::deleteProperty() {
    // Nothing waits for a reply to this request, so it needs its own flush to leave the buffer.
    xcb_delete_property(connection_->get(), connection_->window(), property_);
    xcb_flush(connection_->get());
}

}  // namespace corvale::x11
