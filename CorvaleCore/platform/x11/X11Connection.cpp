/*
 * Opens a connection to the X display, owns it together with a small window, and remembers atoms
 * in both directions so that a known one needs no further request. open() checks the connection
 * and finds the screen before it builds the object, and the destructor releases the window and the
 * connection. Lookups send the requests for unknown atoms together and then collect the replies; a
 * lost connection shows up there as a missing reply, not as an error.
 */
#include "CorvaleCore/platform/x11/X11Connection.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/Localization.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace corvale::x11 {

namespace {

constexpr LocalizedText displayUnavailableText{"X11ConnectionIntl", "displayUnavailable",
                                               "Cannot connect to the X display \u201c%1$s\u201d.",
                                               "X11Connection: displayUnavailable. Arguments: display."};
constexpr LocalizedText noScreenText{"X11ConnectionIntl", "noScreen",
                                     "The X display \u201c%1$s\u201d has no screen to work on.",
                                     "X11Connection: noScreen. Arguments: display."};
constexpr LocalizedText connectionLostText{"X11ConnectionIntl", "connectionLost",
                                           "The connection to the X display \u201c%1$s\u201d was lost.",
                                           "X11Connection: connectionLost. Arguments: display."};
const LocalizedTextTable table{&displayUnavailableText, &noScreenText, &connectionLostText};

Error displayError(const LocalizedText& text, const std::string& displayName) {
    return corvaleError(ErrorDomain::x11, localized(text, {displayName}));
}

}  // namespace

Result<std::unique_ptr<X11Connection>> X11Connection::open() {
    const char* display = std::getenv("DISPLAY");
    const std::string displayName = display != nullptr ? display : "";
    // An unset and an empty DISPLAY are treated alike, and neither reaches xcb_connect.
    if (displayName.empty()) return fail(displayError(displayUnavailableText, displayName));
    int screenNumber = 0;
    xcb_connection_t* connection = nullptr;
    {
        // libXau, which finds the display's cookie, keeps the authority file's name in a static
        // buffer; two threads connecting at once free it under each other.
        static std::mutex connecting;
        const std::lock_guard lock(connecting);
        connection = xcb_connect(display, &screenNumber);
    }
    // xcb_connect reports failure through the returned object, not with a null pointer, and that
    // object must be released too.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return fail(displayError(displayUnavailableText, displayName));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The number comes from the display name: ":0.1" gives 1, so one step is taken. rem reaches 0
    // when the number lies past the last screen.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return fail(displayError(noScreenText, displayName));
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, displayName, screens.data->root));
}

X11Connection::X11Connection(xcb_connection_t* connection, std::string displayName, xcb_window_t root)
    : connection_(connection), displayName_(std::move(displayName)), root_(root), window_(xcb_generate_id(connection)) {
    // Makes the server report changes to the window's properties as events.
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    // Sent with the first requests that need an answer, which are handled after it.
}

X11Connection::~X11Connection() {
    xcb_destroy_window(connection_, window_);
    // xcb_disconnect does not send buffered requests, so they are flushed first.
    xcb_flush(connection_);
    xcb_disconnect(connection_);
}

Error X11Connection::lostError() const { return displayError(connectionLostText, displayName_); }

void X11Connection::remember(std::string name, xcb_atom_t atom) {
    // The name is copied here and moved below; the other order would store an empty name.
    names_.emplace(atom, name);
    atoms_.emplace(std::move(name), atom);
}

xcb_atom_t X11Connection::atom(std::string_view name) { return atoms(std::span(&name, 1)).front(); }

std::vector<xcb_atom_t> X11Connection::atoms(std::span<const std::string_view> names) {
    std::vector<std::pair<std::string_view, xcb_intern_atom_cookie_t>> asked;
    for (const std::string_view name : names) {
        if (atoms_.contains(name)) continue;
        // The 0 asks the server to create a missing atom. Sending all requests before reading a
        // reply makes several unknown names cost about one wait instead of one each.
        asked.emplace_back(name, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    }
    for (const auto& [name, cookie] : asked) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
        if (reply) remember(std::string(name), reply->atom);
    }
    std::vector<xcb_atom_t> found;
    found.reserve(names.size());
    // A second pass over the input keeps one result per name, in order, with XCB_ATOM_NONE where
    // no reply came; such a name is asked for again next time.
    for (const std::string_view name : names) {
        const auto known = atoms_.find(name);
        found.push_back(known != atoms_.end() ? known->second : xcb_atom_t{XCB_ATOM_NONE});
    }
    return found;
}

std::vector<std::string> X11Connection::atomNames(const std::vector<xcb_atom_t>& atoms) {
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
    for (const xcb_atom_t atom : atoms) {
        if (names_.contains(atom)) continue;
        asked.emplace_back(atom, xcb_get_atom_name(connection_, atom));
    }
    for (const auto& [atom, cookie] : asked) {
        XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection_, cookie, nullptr));
        if (!reply) continue;
        // The name in the reply has no terminating null, so its length is passed along.
        remember(std::string(xcb_get_atom_name_name(reply.get()),
                             static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get()))),
                 atom);
    }
    std::vector<std::string> found;
    found.reserve(atoms.size());
    for (const xcb_atom_t atom : atoms) {
        const auto known = names_.find(atom);
        found.push_back(known != names_.end() ? known->second : std::string());
    }
    return found;
}

XcbReply<xcb_generic_event_t> X11Connection::pollEvent() {
    return XcbReply<xcb_generic_event_t>(xcb_poll_for_event(connection_));
}

XcbReply<xcb_generic_event_t> X11Connection::waitForEvent(std::chrono::steady_clock::time_point deadline) {
    while (true) {
        // Polling comes first because xcb may have queued an event while reading a reply, when the
        // socket has nothing left to signal. It also hands out a queued event after the deadline.
        // Nothing is flushed here, so callers must send their requests before waiting.
        if (auto event = pollEvent()) return event;
        if (hasError() || std::chrono::steady_clock::now() >= deadline) return nullptr;
        (void)waitUntilReadable(xcb_get_file_descriptor(connection_), deadline);
    }
}

// The server handles a client's requests in order, so when this reply arrives, everything sent
// before it has been handled. The content is dropped, and free accepts the null of a lost
// connection.
void X11Connection::roundTrip() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::size_t X11Connection::maximumRequestBytes() const {
    // The length counts four-byte units: 65535 gives 262140 bytes. It covers the whole request,
    // header included, so the data must be smaller.
    return static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4;
}

}  // namespace corvale::x11
