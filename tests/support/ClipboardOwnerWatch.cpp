/*
 * Follows the CLIPBOARD owner on an X11 connection of its own. The constructor subscribes to owner
 * changes and marks the watch open only after its last step; until then both public waits return
 * false at once. Each wait sets one deadline and pulls owner changes through nextOwnerChange until
 * one fits.
 */
#include "tests/support/ClipboardOwnerWatch.h"

#include <poll.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace corvale::testing {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

}  // namespace

ClipboardOwnerWatch::ClipboardOwnerWatch() : connection_(xcb_connect(nullptr, nullptr)) {
    // xcb_connect returns a connection object even on failure, so the destructor can disconnect it
    // in either case.
    if (xcb_connection_has_error(connection_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const ReplyPointer<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen("CLIPBOARD"), "CLIPBOARD"), nullptr));
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (!atom || !xfixes || !xfixes->present) return;
    clipboard_ = atom->atom;
    // The server assigns extension event numbers at run time, so the base is kept to recognise the
    // notifications later.
    firstXfixesEvent_ = xfixes->first_event;
    // XFixes expects a client to negotiate the version before it makes other requests of the
    // extension.
    const ReplyPointer<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        connection_, xcb_xfixes_query_version(connection_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    if (!version) return;
    xcb_xfixes_select_selection_input(connection_, window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    open_ = xcb_flush(connection_) > 0;
}

ClipboardOwnerWatch::~ClipboardOwnerWatch() { xcb_disconnect(connection_); }

bool ClipboardOwnerWatch::takeClipboard(std::chrono::milliseconds limit) {
    if (!open_) return false;
    xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    const auto until = std::chrono::steady_clock::now() + limit;
    xcb_window_t owner = 0;
    // Changes by other clients may still be queued ahead of this one, so they are skipped without
    // extending the deadline.
    while (nextOwnerChange(until, owner)) {
        if (owner == window_) return true;
    }
    return false;
}

bool ClipboardOwnerWatch::waitForAnotherOwner(std::chrono::milliseconds limit) {
    if (!open_) return false;
    const auto until = std::chrono::steady_clock::now() + limit;
    xcb_window_t owner = 0;
    while (nextOwnerChange(until, owner)) {
        // An owner of XCB_NONE means the selection was given up, not taken. A change queued before
        // the call counts too.
        if (owner != window_ && owner != XCB_NONE) return true;
    }
    return false;
}

bool ClipboardOwnerWatch::nextOwnerChange(std::chrono::steady_clock::time_point limit, xcb_window_t& owner) {
    while (true) {
        // Empties the queue of xcb before polling: events it has already read from the socket
        // would not wake poll.
        while (const ReplyPointer<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            if ((event->response_type & 0x7f) == firstXfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
                owner = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get())->owner;
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        // The rest is cut to whole milliseconds, so 0.9 ms left counts as 0 and ends the wait.
        if (left.count() <= 0 || xcb_connection_has_error(connection_)) return false;
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

}  // namespace corvale::testing
