#include "CorvaleCore/platform/x11/X11SelectionReader.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>

namespace corvale::x11 {

namespace {

constexpr std::uint8_t eventTypeMask = 0x7f;
/// Large enough for any list of targets an honest owner offers.
constexpr std::uint64_t targetListByteLimit = 1 << 20;

}  // namespace

Result<std::unique_ptr<X11SelectionReader>> X11SelectionReader::open(std::string_view selection,
                                                                     std::int64_t startingCount) {
    auto connection = X11Connection::open();
    if (!connection) return fail(connection.error());
    xcb_connection_t* c = (*connection)->get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        return fail(corvaleError(ErrorDomain::x11, "The X server lacks the XFixes extension"));
    }
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    const xcb_atom_t selectionAtom = (*connection)->atom(selection);
    xcb_xfixes_select_selection_input(c, (*connection)->window(), selectionAtom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // The subscription is in force once the server answered a later request.
    (*connection)->roundTrip();
    if ((*connection)->hasError()) return fail(corvaleError(ErrorDomain::x11, "The X connection broke"));
    return std::unique_ptr<X11SelectionReader>(
        new X11SelectionReader(*std::move(connection), selectionAtom, xfixes->first_event, startingCount));
}

X11SelectionReader::X11SelectionReader(std::unique_ptr<X11Connection> connection, xcb_atom_t selection,
                                       std::uint8_t xfixesFirstEvent, std::int64_t startingCount)
    : connection_(std::move(connection)),
      selection_(selection),
      xfixesFirstEvent_(xfixesFirstEvent),
      property_(connection_->atom("CORVALE_SELECTION")),
      changeCount_(startingCount) {}

bool X11SelectionReader::countOwnerChange(const xcb_generic_event_t& event) {
    if ((event.response_type & eventTypeMask) != xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return false;
    const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    if (notify.selection == selection_) ++changeCount_;
    return true;
}

void X11SelectionReader::processPendingEvents() {
    while (auto event = connection_->pollEvent())
        countOwnerChange(*event);
}

std::int64_t X11SelectionReader::changeCount() {
    std::lock_guard lock(mutex_);
    processPendingEvents();
    return changeCount_;
}

void X11SelectionReader::synchronize() {
    std::lock_guard lock(mutex_);
    connection_->roundTrip();
    processPendingEvents();
}

bool X11SelectionReader::hasOwner() {
    std::lock_guard lock(mutex_);
    xcb_connection_t* c = connection_->get();
    XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

std::optional<std::vector<std::string>> X11SelectionReader::targets() {
    std::lock_guard lock(mutex_);
    processPendingEvents();
    const LimitedData reply = transfer(connection_->atom("TARGETS"), XCB_ATOM_ATOM, targetListByteLimit, changeCount_);
    if (!reply.data) return std::nullopt;
    std::vector<xcb_atom_t> atoms(reply.data->size() / sizeof(xcb_atom_t));
    std::memcpy(atoms.data(), reply.data->data(), atoms.size() * sizeof(xcb_atom_t));
    return connection_->atomNames(atoms);
}

LimitedData X11SelectionReader::read(std::string_view target, std::uint64_t byteLimit, std::int64_t expectedCount) {
    std::lock_guard lock(mutex_);
    processPendingEvents();
    if (changeCount_ != expectedCount) return {};
    const xcb_atom_t targetAtom = connection_->atom(target);
    return transfer(targetAtom, targetAtom, byteLimit, expectedCount);
}

XcbReply<xcb_generic_event_t> X11SelectionReader::nextTransferEvent(std::int64_t expectedCount) {
    const auto deadline = std::chrono::steady_clock::now() + progressTimeout;
    while (auto event = connection_->waitForEvent(deadline)) {
        if (!countOwnerChange(*event)) return event;
        if (changeCount_ != expectedCount) return nullptr;
    }
    return nullptr;
}

LimitedData X11SelectionReader::transfer(xcb_atom_t target, xcb_atom_t acceptedType, std::uint64_t byteLimit,
                                         std::int64_t expectedCount) {
    xcb_connection_t* c = connection_->get();
    const xcb_window_t window = connection_->window();
    xcb_delete_property(c, window, property_);
    xcb_convert_selection(c, window, selection_, target, property_, XCB_CURRENT_TIME);
    xcb_flush(c);

    while (true) {
        const auto event = nextTransferEvent(expectedCount);
        if (!event) return {};
        if ((event->response_type & eventTypeMask) != XCB_SELECTION_NOTIFY) continue;
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(*event);
        if (notify.requestor != window || notify.selection != selection_ || notify.target != target) continue;
        if (notify.property == XCB_ATOM_NONE) return {};
        break;
    }

    // An INCR announcement takes four bytes whatever the limit.
    constexpr std::uint64_t incrAnnouncementBytes = 4;
    bool exceedsLimit = false;
    auto reply = takeProperty(std::max(byteLimit, incrAnnouncementBytes), exceedsLimit);
    if (exceedsLimit) return {std::nullopt, true};
    if (!reply) return {};
    if (reply->type == connection_->atom("INCR")) return incrementalTransfer(acceptedType, byteLimit, expectedCount);
    if (reply->type != acceptedType) return {};
    if (reply->data.size() > byteLimit) return {std::nullopt, true};
    return {std::move(reply->data), false};
}

LimitedData X11SelectionReader::incrementalTransfer(xcb_atom_t acceptedType, std::uint64_t byteLimit,
                                                    std::int64_t expectedCount) {
    // The INCR property is gone (taken above), which asks the owner for the first chunk.
    Bytes data;
    while (true) {
        const auto event = nextTransferEvent(expectedCount);
        if (!event) {
            xcb_delete_property(connection_->get(), connection_->window(), property_);
            xcb_flush(connection_->get());
            return {};
        }
        if ((event->response_type & eventTypeMask) != XCB_PROPERTY_NOTIFY) continue;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
        if (notify.window != connection_->window() || notify.atom != property_ ||
            notify.state != XCB_PROPERTY_NEW_VALUE) {
            continue;
        }
        bool exceedsLimit = false;
        auto chunk = takeProperty(byteLimit - data.size(), exceedsLimit);
        if (exceedsLimit) return {std::nullopt, true};
        if (!chunk) return {};
        if (chunk->data.empty()) return {std::move(data), false};
        if (chunk->type != acceptedType) return {};
        data.insert(data.end(), chunk->data.begin(), chunk->data.end());
    }
}

std::optional<X11SelectionReader::Reply> X11SelectionReader::takeProperty(std::uint64_t byteLimit, bool& exceedsLimit) {
    xcb_connection_t* c = connection_->get();
    const xcb_window_t window = connection_->window();
    XcbReply<xcb_get_property_reply_t> header(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    if (!header || header->type == XCB_ATOM_NONE) return std::nullopt;
    if (header->bytes_after > byteLimit) {
        xcb_delete_property(c, window, property_);
        xcb_flush(c);
        exceedsLimit = true;
        return std::nullopt;
    }
    const std::uint32_t words = (header->bytes_after + 3) / 4;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr));
    if (!reply) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (reply->bytes_after != 0 || length > byteLimit) {
        // The owner replaced the property between the two requests: not what it announced.
        xcb_delete_property(c, window, property_);
        xcb_flush(c);
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    return Reply{reply->type, Bytes(bytes, bytes + length)};
}

}  // namespace corvale::x11
