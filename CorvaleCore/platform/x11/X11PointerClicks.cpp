/*
 * Reports mouse button presses anywhere on the display, using raw events of the X input extension.
 * Opening checks the extension, selects the events on the root window and queues a first read.
 * From then on the reading queue alternates between draining the received events and waiting for
 * the connection to become readable, while clicks are handed to the observers on the main queue.
 * Once the connection is lost, no further wait is set up and the clicks end.
 */
#include "CorvaleCore/platform/x11/X11PointerClicks.h"

#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <xcb/xinput.h>

#include <chrono>

namespace corvale::x11 {

namespace {

constexpr LocalizedText inputExtensionMissingText{
    "X11PointerClicksIntl", "inputExtensionMissing",
    "The X display \u201c%1$s\u201d cannot report mouse clicks to Corvale (it lacks version 2.2 of the X input "
    "extension).",
    "X11PointerClicks: inputExtensionMissing. Arguments: display."};
const LocalizedTextTable table{&inputExtensionMissingText};

/// Raw events from 2.1 on are delivered during grabs too; 2.2 is the first version with touch, which
/// every current server has.
constexpr std::uint16_t inputMajorVersion = 2;
constexpr std::uint16_t inputMinorVersion = 2;

/// The wheel's buttons: up, down, left, right.
constexpr std::uint32_t firstWheelButton = 4;
constexpr std::uint32_t lastWheelButton = 7;

// Steady time, unaffected by changes of the system time. A click is stamped when it is read, not
// with the server's time.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Buttons 1 to 3 and those from 8 up count as clicks: 3 gives true, 5 is the wheel and gives
// false, 8 gives true.
bool isClickButton(std::uint32_t button) {
    return button != 0 && (button < firstWheelButton || button > lastWheelButton);
}

// The mask removes the bit that marks events sent by other clients. Extension event types are
// unique only within their extension, so the opcode is compared too, before the cast to the
// specific event.
std::optional<std::uint32_t> rawButtonPress(const xcb_generic_event_t& event, std::uint8_t inputOpcode) {
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC) return std::nullopt;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != inputOpcode || generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS) return std::nullopt;
    return reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event).detail;
}

Result<std::shared_ptr<X11PointerClicks>> X11PointerClicks::open(MainQueue& mainQueue) {
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open();
    if (!connection) return fail(connection.error());
    xcb_connection_t* xcb = (*connection)->get();
    const auto missing = [&] {
        return corvaleError(ErrorDomain::x11, localized(inputExtensionMissingText, {(*connection)->displayName()}));
    };
    // This reply belongs to the connection and must not be freed, unlike the version reply below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(xcb, &xcb_input_id);
    if (extension == nullptr || extension->present == 0) return fail(missing());
    const XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        xcb, xcb_input_xi_query_version(xcb, inputMajorVersion, inputMinorVersion), nullptr));
    // Compares major before minor: 2.1 is refused, 2.2 and 3.0 are accepted.
    if (!version || version->major_version < inputMajorVersion ||
        (version->major_version == inputMajorVersion && version->minor_version < inputMinorVersion)) {
        return fail(missing());
    }
    // The request expects the mask words directly after the header, whose second field says that
    // one follows.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(xcb, xcb_input_xi_select_events_checked(xcb, (*connection)->root(), 1, &selection.head)));
    if (error) return fail(missing());
    // A lost connection can also leave `error` empty, so it is checked separately.
    if ((*connection)->hasError()) return fail((*connection)->lostError());
    std::shared_ptr<X11PointerClicks> clicks(
        new X11PointerClicks(mainQueue, *std::move(connection), extension->major_opcode));
    // Queued only now because reading uses `weak_from_this`, which needs the shared owner to
    // exist.
    clicks->reading_.async([raw = clicks.get()] { raw->readEvents(); });
    return clicks;
}

X11PointerClicks::X11PointerClicks(MainQueue& mainQueue, std::unique_ptr<X11Connection> connection,
                                   std::uint8_t inputOpcode)
    : mainQueue_(mainQueue), connection_(std::move(connection)), inputOpcode_(inputOpcode) {}

X11PointerClicks::~X11PointerClicks() {
    // The wait belongs to the reading queue; ending it there means no reading starts afterwards.
    reading_.sync([this] { wait_.reset(); });
}

Subscription X11PointerClicks::observeClicks(ClickObserver observer) { return observers_.add(std::move(observer)); }

// Covers one wake-up; `readEvents` renews it after draining. Runs on the reading queue, which owns
// `wait_`.
void X11PointerClicks::waitForEvents() {
    wait_ = reading_.asyncWhenReadable(xcb_get_file_descriptor(connection_->get()), [this] { readEvents(); });
}

// Drains everything before waiting, since events already buffered in the client do not make the
// socket readable again.
void X11PointerClicks::readEvents() {
    while (XcbReply<xcb_generic_event_t> event = connection_->pollEvent()) {
        const std::optional<std::uint32_t> button = rawButtonPress(*event, inputOpcode_);
        if (!button || !isClickButton(*button)) continue;
        const PointerClick click{.timestamp = monotonicSeconds(), .button = static_cast<int>(*button)};
        // Holds the object weakly, so a click still queued does not keep it alive.
        mainQueue_.post(
            weakCallback(weak_from_this(), [click](X11PointerClicks& self) { self.observers_.notify(click); }));
    }
    // No event can mean an empty buffer or a lost connection; a closed socket stays readable, so
    // waiting on it would call back endlessly.
    if (connection_->hasError()) {
        AppLogger::core().error("The mouse clicks are no longer seen: %s", connection_->lostError());
        return;
    }
    waitForEvents();
}

}  // namespace corvale::x11
