// A clipboard owner that misbehaves or watches its readers, for the tests of the X11 clipboard
// reader. It takes CLIPBOARD and acts as MODE says.
//
// These offer "UTF8_STRING" and "text/html", serve "text/html" honestly ("<b>kept</b>") and
// misbehave on "UTF8_STRING":
//
//   silent        never answers
//   wrong-type    answers with data of type STRING
//   stalled-incr  announces an INCR transfer and never sends a chunk
//   endless-incr  announces 16 bytes through INCR, then sends 64 KiB chunks without end
//   vanish        announces INCR, sends one chunk and exits in the middle of the transfer
//   poke          never answers, and changes another property of the reader's window every 50 ms
//   poke-incr     announces INCR, never sends a chunk, and pokes the reader's window like "poke"
//
// These serve every target they offer honestly:
//
//   record         offers "text/html", "UTF8_STRING" and "x-kde-passwordManagerHint" (not
//                  "secret"), and prints the name of every target a reader asks for, one per
//                  line, before answering
//   record-origin  like "record", and also offers "text/uri-list" and Corvale's origin marker
//                  ("peer-token")
//   latin1-name    offers "text/html" and a target whose name is Latin-1 and not UTF-8,
//                  "application/x-caf\xE9" ("latin-1 name")
//   password       offers "text/html", "UTF8_STRING" ("vault password 7Q4Z-K9WX") and
//                  "x-kde-passwordManagerHint" ("secret"), as a password manager copies a password
//
// It prints "ready" once it owns the selection and serves until it is killed or loses it.
// Exit status: 0 selection lost or vanished on purpose, 1 X11 failure, 2 bad arguments.

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Mode {
    silent,
    wrongType,
    stalledIncr,
    endlessIncr,
    vanish,
    poke,
    pokeIncr,
    record,
    recordOrigin,
    latin1Name,
    password,
};

const std::map<std::string_view, Mode> modes{
    {"silent", Mode::silent},
    {"wrong-type", Mode::wrongType},
    {"stalled-incr", Mode::stalledIncr},
    {"endless-incr", Mode::endlessIncr},
    {"vanish", Mode::vanish},
    {"poke", Mode::poke},
    {"poke-incr", Mode::pokeIncr},
    {"record", Mode::record},
    {"record-origin", Mode::recordOrigin},
    {"latin1-name", Mode::latin1Name},
    {"password", Mode::password},
};

constexpr int pokeMilliseconds = 50;

xcb_connection_t* connection = nullptr;

xcb_atom_t atom(std::string_view name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

std::string atomName(xcb_atom_t atom) {
    auto* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    std::string name = reply ? std::string(xcb_get_atom_name_name(reply),
                                           static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)))
                             : std::string();
    std::free(reply);
    return name;
}

void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    // Sent events are 32 bytes long, more than the notify structure holds.
    union {
        xcb_selection_notify_event_t notify;
        char bytes[32];
    } event{};
    event.notify.response_type = XCB_SELECTION_NOTIFY;
    event.notify.time = request.time;
    event.notify.requestor = request.requestor;
    event.notify.selection = request.selection;
    event.notify.target = request.target;
    event.notify.property = property;
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.bytes);
}

void answer(const xcb_selection_request_event_t& request, xcb_atom_t type, std::string_view data) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, type, 8,
                        static_cast<std::uint32_t>(data.size()), data.data());
    notify(request, request.property);
}

void watchDeletes(xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

/// A target served honestly: its data under its own type.
struct Offer {
    xcb_atom_t target;
    std::string data;
};

std::vector<Offer> honestOffers(Mode mode) {
    std::vector<Offer> offers{{atom("text/html"), "<b>kept</b>"}};
    if (mode == Mode::latin1Name) {
        offers.push_back({atom("application/x-caf\xE9"), "latin-1 name"});
    } else if (mode == Mode::record || mode == Mode::recordOrigin) {
        offers.push_back({atom("UTF8_STRING"), "recorded text"});
        offers.push_back({atom("x-kde-passwordManagerHint"), "public"});
        if (mode == Mode::recordOrigin) {
            offers.push_back({atom("text/uri-list"), "file:///tmp/recorded.txt\r\n"});
            offers.push_back({atom("org.corvale.Corvale.clipboard-origin"), "peer-token"});
        }
    } else if (mode == Mode::password) {
        offers.push_back({atom("UTF8_STRING"), "vault password 7Q4Z-K9WX"});
        offers.push_back({atom("x-kde-passwordManagerHint"), "secret"});
    }
    return offers;
}

bool isHonest(Mode mode) {
    return mode == Mode::record || mode == Mode::recordOrigin || mode == Mode::latin1Name || mode == Mode::password;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const auto found = modes.find(argv[1]);
    if (found == modes.end()) return 2;
    const Mode mode = found->second;

    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t incr = atom("INCR");
    const xcb_atom_t poke = atom("CORVALE_TEST_POKE");
    const std::vector<Offer> offers = honestOffers(mode);
    std::vector<xcb_atom_t> offered{targets};
    if (!isHonest(mode)) offered.push_back(utf8);
    for (const Offer& offer : offers)
        offered.push_back(offer.target);

    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns) return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    const std::vector<std::uint8_t> chunk(65536, 'x');
    xcb_window_t incrRequestor = XCB_WINDOW_NONE;
    xcb_atom_t incrProperty = XCB_ATOM_NONE;
    xcb_window_t poked = XCB_WINDOW_NONE;
    while (true) {
        xcb_flush(connection);
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            if (xcb_connection_has_error(connection)) return 1;
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            if (::poll(&descriptor, 1, poked != XCB_WINDOW_NONE ? pokeMilliseconds : -1) == 0) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, poked, poke, XCB_ATOM_STRING, 8, 4, "poke");
            }
            continue;
        }
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) return 0;
        if (type == XCB_SELECTION_REQUEST) {
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            if (mode == Mode::record || mode == Mode::recordOrigin) {
                std::printf("%s\n", atomName(request.target).c_str());
                std::fflush(stdout);
            }
            const auto offer = std::find_if(offers.begin(), offers.end(),
                                            [&](const Offer& candidate) { return candidate.target == request.target; });
            if (request.target == targets) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(offered.size()), offered.data());
                notify(request, request.property);
            } else if (offer != offers.end()) {
                answer(request, offer->target, offer->data);
            } else if (request.target == utf8 && mode == Mode::wrongType) {
                answer(request, XCB_ATOM_STRING, "text");
            } else if (request.target == utf8 && (mode == Mode::silent || mode == Mode::poke)) {
                if (mode == Mode::poke) poked = request.requestor;
            } else if (request.target == utf8 && !isHonest(mode)) {
                watchDeletes(request.requestor);
                const std::uint32_t announced = 16;
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr, 32, 1,
                                    &announced);
                notify(request, request.property);
                incrRequestor = request.requestor;
                incrProperty = request.property;
                if (mode == Mode::pokeIncr) poked = request.requestor;
            } else {
                notify(request, XCB_ATOM_NONE);
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto& change = *reinterpret_cast<xcb_property_notify_event_t*>(event);
            const bool sendsChunks = mode == Mode::endlessIncr || mode == Mode::vanish;
            if (change.window == incrRequestor && change.atom == incrProperty && change.state == XCB_PROPERTY_DELETE &&
                sendsChunks) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, incrRequestor, incrProperty, utf8, 8,
                                    static_cast<std::uint32_t>(chunk.size()), chunk.data());
                if (mode == Mode::vanish) {
                    xcb_flush(connection);
                    xcb_disconnect(connection);
                    return 0;
                }
            }
        }
        std::free(event);
    }
}
