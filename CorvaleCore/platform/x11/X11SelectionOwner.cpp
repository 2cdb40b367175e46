#include "CorvaleCore/platform/x11/X11SelectionOwner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvale::x11 {

namespace {

constexpr std::uint8_t eventTypeMask = 0x7f;
/// INCR chunks stay well below the request limit and small enough to interleave several readers.
constexpr std::size_t largestChunkBytes = 1 << 20;
/// A reader that takes no chunk for this long has gone away or stalled; its transfer is dropped.
constexpr std::chrono::seconds stalledTransferTimeout{10};
constexpr std::chrono::seconds housekeepingPeriod{1};

/// A server timestamp for taking the selection: the time of a property change on our own window.
std::optional<xcb_timestamp_t> serverTime(X11Connection& connection) {
    xcb_connection_t* c = connection.get();
    const xcb_atom_t property = connection.atom("CORVALE_TIMESTAMP");
    xcb_change_property(c, XCB_PROP_MODE_APPEND, connection.window(), property, XCB_ATOM_INTEGER, 8, 0, nullptr);
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (auto event = connection.waitForEvent(deadline)) {
        if ((event->response_type & eventTypeMask) != XCB_PROPERTY_NOTIFY) continue;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
        if (notify.window == connection.window() && notify.atom == property) return notify.time;
    }
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<X11SelectionOwner>> X11SelectionOwner::start(std::string_view selection,
                                                                    std::vector<ServedTarget> served) {
    auto opened = X11Connection::open();
    if (!opened) return fail(opened.error());
    std::unique_ptr<X11Connection> connection = *std::move(opened);
    xcb_connection_t* c = connection->get();

    std::vector<Target> targets;
    targets.reserve(served.size());
    for (ServedTarget& target : served) {
        targets.push_back(
            {connection->atom(target.target), connection->atom(target.replyType), std::move(target.data)});
    }
    const xcb_atom_t selectionAtom = connection->atom(selection);
    const auto time = serverTime(*connection);
    if (!time) return fail(corvaleError(ErrorDomain::x11, "The X server did not answer"));
    xcb_set_selection_owner(c, connection->window(), selectionAtom, *time);
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selectionAtom), nullptr));
    if (!owner || owner->owner != connection->window()) {
        return fail(corvaleError(ErrorDomain::x11, "Could not take the X11 selection " + std::string(selection)));
    }
    FileDescriptor wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeUp) return fail(posixError(errno, "eventfd"));
    return std::unique_ptr<X11SelectionOwner>(
        new X11SelectionOwner(std::move(connection), selectionAtom, *time, std::move(targets), std::move(wakeUp)));
}

X11SelectionOwner::X11SelectionOwner(std::unique_ptr<X11Connection> connection, xcb_atom_t selection,
                                     xcb_timestamp_t time, std::vector<Target> targets, FileDescriptor wakeUp)
    : connection_(std::move(connection)),
      selection_(selection),
      time_(time),
      targets_(std::move(targets)),
      chunkBytes_(std::min(largestChunkBytes, connection_->maximumRequestBytes() / 2)),
      wakeUp_(std::move(wakeUp)),
      thread_([this] { serve(); }) {}

X11SelectionOwner::~X11SelectionOwner() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeUp_.get(), &one, sizeof one);
    thread_.join();
}

void X11SelectionOwner::serve() {
    using namespace std::chrono;
    while (ownsSelection_ || !transfers_.empty()) {
        while (auto event = connection_->pollEvent()) {
            switch (event->response_type & eventTypeMask) {
                case XCB_SELECTION_REQUEST:
                    answer(reinterpret_cast<const xcb_selection_request_event_t&>(*event));
                    break;
                case XCB_SELECTION_CLEAR:
                    if (reinterpret_cast<const xcb_selection_clear_event_t&>(*event).selection == selection_) {
                        ownsSelection_ = false;
                    }
                    break;
                case XCB_PROPERTY_NOTIFY:
                    continueTransfer(reinterpret_cast<const xcb_property_notify_event_t&>(*event));
                    break;
                default:
                    break;  // errors about readers that went away, and unrelated events
            }
        }
        xcb_flush(connection_->get());
        dropStalledTransfers();
        if (connection_->hasError() || (!ownsSelection_ && transfers_.empty())) return;
        pollfd descriptors[2] = {{xcb_get_file_descriptor(connection_->get()), POLLIN, 0}, {wakeUp_.get(), POLLIN, 0}};
        const int ready =
            ::poll(descriptors, 2, static_cast<int>(duration_cast<milliseconds>(housekeepingPeriod).count()));
        if (ready < 0 && errno != EINTR) return;
        if (descriptors[1].revents & POLLIN) return;
    }
}

void X11SelectionOwner::answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = connection_->get();
    // Obsolete readers name no property; the target then serves as the property.
    const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    // Sent events are 32 bytes long, more than the notify structure holds.
    union {
        xcb_selection_notify_event_t notify;
        char bytes[32];
    } event{};
    xcb_selection_notify_event_t& notify = event.notify;
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_ATOM_NONE;

    const bool validTime = request.time == XCB_CURRENT_TIME || request.time >= time_;
    if (ownsSelection_ && request.selection == selection_ && validTime) {
        if (request.target == connection_->atom("TARGETS")) {
            std::vector<xcb_atom_t> atoms{connection_->atom("TARGETS"), connection_->atom("TIMESTAMP")};
            for (const Target& target : targets_)
                atoms.push_back(target.target);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.data());
            notify.property = property;
        } else if (request.target == connection_->atom("TIMESTAMP")) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &time_);
            notify.property = property;
        } else if (const auto found = std::ranges::find(targets_, request.target, &Target::target);
                   found != targets_.end()) {
            if (found->data.size() <= chunkBytes_) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, found->replyType, 8,
                                    static_cast<std::uint32_t>(found->data.size()), found->data.data());
            } else {
                // The reader asks for each chunk by deleting the property, which we watch.
                const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &eventMask);
                const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(found->data.size(), UINT32_MAX));
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, connection_->atom("INCR"),
                                    32, 1, &size);
                std::erase_if(transfers_, [&](const IncrementalTransfer& transfer) {
                    return transfer.requestor == request.requestor && transfer.property == property;
                });
                transfers_.push_back({request.requestor, property, &*found, 0, std::chrono::steady_clock::now()});
            }
            notify.property = property;
        }
    }
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.bytes);
}

void X11SelectionOwner::continueTransfer(const xcb_property_notify_event_t& notify) {
    if (notify.state != XCB_PROPERTY_DELETE) return;
    const auto transfer = std::ranges::find_if(transfers_, [&](const IncrementalTransfer& candidate) {
        return candidate.requestor == notify.window && candidate.property == notify.atom;
    });
    if (transfer == transfers_.end()) return;
    xcb_connection_t* c = connection_->get();
    const Bytes& data = transfer->target->data;
    const std::size_t length = std::min(chunkBytes_, data.size() - transfer->offset);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property, transfer->target->replyType,
                        8, static_cast<std::uint32_t>(length), data.data() + transfer->offset);
    transfer->offset += length;
    transfer->lastProgress = std::chrono::steady_clock::now();
    // The zero-length chunk after the last one ends the transfer.
    if (length == 0) transfers_.erase(transfer);
}

void X11SelectionOwner::dropStalledTransfers() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(transfers_, [&](const IncrementalTransfer& transfer) {
        return now - transfer.lastProgress > stalledTransferTimeout;
    });
}

}  // namespace corvale::x11
