#include "CorvaleCore/platform/x11/X11KeyGrabListener.h"

#include "CorvaleCore/platform/x11/X11KeyGrabs.h"
#include "CorvaleCore/platform/x11/X11KeyPositions.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
// The keyboard extension's header names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <cerrno>
#include <utility>

namespace corvale::x11 {

namespace {

/// Passive grabs report the keys to the grab window, never to windows of this client.
constexpr std::uint8_t reportToGrabWindow = 0;

}  // namespace

Result<std::unique_ptr<X11KeyGrabListener>> X11KeyGrabListener::start(PressHandler pressed) {
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open();
    if (!connection) return fail(connection.error());
    FileDescriptor wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeUp) return fail(posixError(errno, "eventfd"));
    std::unique_ptr<X11KeyGrabListener> listener(
        new X11KeyGrabListener(*std::move(connection), std::move(wakeUp), std::move(pressed)));
    const xcb_setup_t* setup = xcb_get_setup(listener->connection_->get());
    listener->minKeyCode_ = setup->min_keycode;
    listener->maxKeyCode_ = setup->max_keycode;
    listener->setUpKeyboardExtension();
    listener->numLockMask_ = listener->readNumLockMask();
    if (listener->connection_->hasError()) return fail(listener->connection_->lostError());
    listener->thread_ = std::thread([listener = listener.get()] { listener->run(); });
    return listener;
}

X11KeyGrabListener::X11KeyGrabListener(std::unique_ptr<X11Connection> connection, FileDescriptor wakeUp,
                                       PressHandler pressed)
    : connection_(std::move(connection)), wakeUp_(std::move(wakeUp)), pressed_(std::move(pressed)) {}

X11KeyGrabListener::~X11KeyGrabListener() {
    stopping_ = true;
    nudge();
    if (thread_.joinable()) thread_.join();
}

ShortcutGrabAnswer X11KeyGrabListener::grab(KeyCombination combination, ShortcutEventId event) {
    auto request = std::make_shared<Request>();
    request->combination = combination;
    request->event = event;
    return ask(std::move(request));
}

std::int32_t X11KeyGrabListener::release(ShortcutGrabHandle handle) {
    auto request = std::make_shared<Request>();
    request->isGrab = false;
    request->handle = handle;
    return ask(std::move(request)).status;
}

ShortcutGrabAnswer X11KeyGrabListener::ask(std::shared_ptr<Request> request) {
    std::unique_lock lock(requestMutex_);
    if (!answering_) return ShortcutGrabAnswer::failed(GlobalShortcutStatus::displayUnavailable);
    requests_.push_back(request);
    nudge();
    if (!answered_.wait_for(lock, answerTimeout, [&] { return request->answer.has_value(); })) {
        // The thread undoes a grab that is made after all, since nobody will hold its handle.
        request->abandoned = true;
        return ShortcutGrabAnswer::failed(GlobalShortcutStatus::noAnswer);
    }
    return *request->answer;
}

void X11KeyGrabListener::nudge() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeUp_.get(), &one, sizeof one);
}

void X11KeyGrabListener::setUpKeyboardExtension() {
    xcb_connection_t* connection = connection_->get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    const XcbReply<xcb_xkb_use_extension_reply_t> used(
        extension != nullptr && extension->present != 0
            ? xcb_xkb_use_extension_reply(
                  connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr)
            : nullptr);
    if (!used || used->supported == 0) {
        AppLogger::core().error("The X display has no keyboard extension: held shortcut keys repeat their action");
        return;
    }
    keyboardEventBase_ = extension->first_event;
    const XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    if (!flags || (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT) == 0) {
        AppLogger::core().error("The X display cannot tell repeated keys: held shortcut keys repeat their action");
    }
    // A client of the keyboard extension learns of new keymaps only through the extension's events.
    const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, mapParts, mapParts, nullptr);
}

std::uint16_t X11KeyGrabListener::readNumLockMask() {
    xcb_connection_t* connection = connection_->get();
    const auto modifierCookie = xcb_get_modifier_mapping(connection);
    const auto keyboardCookie =
        xcb_get_keyboard_mapping(connection, minKeyCode_, static_cast<std::uint8_t>(maxKeyCode_ - minKeyCode_ + 1));
    const XcbReply<xcb_get_modifier_mapping_reply_t> modifierReply(
        xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr));
    const XcbReply<xcb_get_keyboard_mapping_reply_t> keyboardReply(
        xcb_get_keyboard_mapping_reply(connection, keyboardCookie, nullptr));
    if (!modifierReply || !keyboardReply) return 0;
    const xcb_keycode_t* modifierKeys = xcb_get_modifier_mapping_keycodes(modifierReply.get());
    const xcb_keysym_t* keySyms = xcb_get_keyboard_mapping_keysyms(keyboardReply.get());
    const ModifierMapping modifiers{
        .keyCodesPerModifier = modifierReply->keycodes_per_modifier,
        .keyCodes = {modifierKeys, modifierKeys + xcb_get_modifier_mapping_keycodes_length(modifierReply.get())}};
    const KeyboardMapping keyboard{
        .firstKeyCode = minKeyCode_,
        .keySymsPerKeyCode = keyboardReply->keysyms_per_keycode,
        .keySyms = {keySyms, keySyms + xcb_get_keyboard_mapping_keysyms_length(keyboardReply.get())}};
    return numLockMask(modifiers, keyboard);
}

void X11KeyGrabListener::run() {
    while (!stopping_) {
        answerRequests();
        // Also the events that answering read from the connection while it waited for replies.
        readEvents();
        if (connection_->hasError()) {
            AppLogger::core().error("The global shortcuts lost their connection to the X display");
            break;
        }
        std::array<pollfd, 2> descriptors{
            {{xcb_get_file_descriptor(connection_->get()), POLLIN, 0}, {wakeUp_.get(), POLLIN, 0}}};
        if (::poll(descriptors.data(), descriptors.size(), -1) < 0 && errno != EINTR) break;
        if (descriptors[1].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read(wakeUp_.get(), &count, sizeof count);
        }
    }
    stopAnswering();
}

void X11KeyGrabListener::stopAnswering() {
    {
        std::lock_guard lock(requestMutex_);
        answering_ = false;
        for (const std::shared_ptr<Request>& request : requests_)
            request->answer = ShortcutGrabAnswer::failed(GlobalShortcutStatus::displayUnavailable);
        requests_.clear();
    }
    answered_.notify_all();
}

void X11KeyGrabListener::answerRequests() {
    std::deque<std::shared_ptr<Request>> taken;
    {
        std::lock_guard lock(requestMutex_);
        taken.swap(requests_);
    }
    for (const std::shared_ptr<Request>& request : taken) {
        const ShortcutGrabAnswer answer = perform(*request);
        bool abandoned = false;
        {
            std::lock_guard lock(requestMutex_);
            abandoned = request->abandoned;
            if (!abandoned) request->answer = answer;
        }
        answered_.notify_all();
        if (abandoned && request->isGrab && answer.handle) (void)releaseNow(*answer.handle);
    }
}

ShortcutGrabAnswer X11KeyGrabListener::perform(const Request& request) {
    if (request.isGrab) return grabNow(request.combination, request.event);
    return {releaseNow(request.handle), std::nullopt};
}

ShortcutGrabAnswer X11KeyGrabListener::grabNow(KeyCombination combination, ShortcutEventId event) {
    const std::optional<std::uint8_t> keyCode = x11KeyCodeForPosition(combination.keyCode);
    if (!keyCode || *keyCode < minKeyCode_ || *keyCode > maxKeyCode_)
        return ShortcutGrabAnswer::failed(GlobalShortcutStatus::noSuchKey);
    const std::uint16_t modifiers = x11ModifierMask(combination.modifiers);
    for (const auto& [handle, grab] : grabs_) {
        if (grab.keyCode == *keyCode && grab.modifiers == modifiers) {
            return ShortcutGrabAnswer::failed(GlobalShortcutStatus::heldByAnotherClient);
        }
    }
    if (const std::int32_t status = grabVariants(*keyCode, modifiers); status != GlobalShortcutStatus::success) {
        return ShortcutGrabAnswer::failed(status);
    }
    const ShortcutGrabHandle handle = nextHandle_++;
    grabs_.emplace(handle, Grab{.keyCode = *keyCode, .modifiers = modifiers, .event = event});
    // A key released while it was not grabbed never reported its release.
    keysDown_.erase(*keyCode);
    return ShortcutGrabAnswer::granted(handle);
}

std::int32_t X11KeyGrabListener::releaseNow(ShortcutGrabHandle handle) {
    const auto found = grabs_.find(handle);
    if (found == grabs_.end()) return GlobalShortcutStatus::unknownGrab;
    const std::int32_t status = ungrabVariants(found->second.keyCode, found->second.modifiers, true);
    if (status == GlobalShortcutStatus::success) grabs_.erase(found);
    return status;
}

std::int32_t X11KeyGrabListener::grabVariants(xcb_keycode_t keyCode, std::uint16_t modifiers) {
    xcb_connection_t* connection = connection_->get();
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t locks : lockVariants(numLockMask_)) {
        cookies.push_back(xcb_grab_key_checked(connection, reportToGrabWindow, connection_->root(),
                                               static_cast<std::uint16_t>(modifiers | locks), keyCode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::int32_t status = GlobalShortcutStatus::success;
    for (const xcb_void_cookie_t cookie : cookies) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error && status == GlobalShortcutStatus::success) status = error->error_code;
    }
    if (connection_->hasError()) status = GlobalShortcutStatus::displayUnavailable;
    // All lock states or none: the states this client did get are given back (an ungrab never
    // touches another client's grab).
    if (status != GlobalShortcutStatus::success) (void)ungrabVariants(keyCode, modifiers, false);
    return status;
}

std::int32_t X11KeyGrabListener::ungrabVariants(xcb_keycode_t keyCode, std::uint16_t modifiers, bool checked) {
    xcb_connection_t* connection = connection_->get();
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t locks : lockVariants(numLockMask_)) {
        const auto mask = static_cast<std::uint16_t>(modifiers | locks);
        cookies.push_back(checked ? xcb_ungrab_key_checked(connection, keyCode, connection_->root(), mask)
                                  : xcb_ungrab_key(connection, keyCode, connection_->root(), mask));
    }
    if (!checked) {
        xcb_flush(connection);
        return GlobalShortcutStatus::success;
    }
    std::int32_t status = GlobalShortcutStatus::success;
    for (const xcb_void_cookie_t cookie : cookies) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error && status == GlobalShortcutStatus::success) status = error->error_code;
    }
    if (connection_->hasError()) status = GlobalShortcutStatus::displayUnavailable;
    return status;
}

void X11KeyGrabListener::followKeymap() {
    const std::uint16_t mask = readNumLockMask();
    if (mask == numLockMask_) return;
    for (const auto& [handle, grab] : grabs_)
        (void)ungrabVariants(grab.keyCode, grab.modifiers, false);
    numLockMask_ = mask;
    for (const auto& [handle, grab] : grabs_) {
        if (grabVariants(grab.keyCode, grab.modifiers) != GlobalShortcutStatus::success) {
            AppLogger::core().error("A global shortcut was lost when the keyboard layout changed");
        }
    }
}

void X11KeyGrabListener::readEvents() {
    while (XcbReply<xcb_generic_event_t> event = connection_->pollEvent())
        handle(*event);
}

void X11KeyGrabListener::handle(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    switch (type) {
        case XCB_KEY_PRESS: {
            const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
            const auto modifiers = static_cast<std::uint16_t>(press.state & shortcutModifierMask);
            for (const auto& [handle, grab] : grabs_) {
                if (grab.keyCode != press.detail || grab.modifiers != modifiers) continue;
                // With detectable auto-repeat a held key repeats its press without releases.
                if (keysDown_.insert(press.detail).second) pressed_(grab.event);
                return;
            }
            return;
        }
        case XCB_KEY_RELEASE:
            keysDown_.erase(reinterpret_cast<const xcb_key_release_event_t&>(event).detail);
            return;
        case XCB_MAPPING_NOTIFY: {
            const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
            if (mapping.request != XCB_MAPPING_POINTER) followKeymap();
            return;
        }
        default:
            break;
    }
    if (keyboardEventBase_ == 0 || type != keyboardEventBase_) return;
    // The keyboard extension's events share one event code and tell their kind in the second byte.
    const auto& any = reinterpret_cast<const xcb_xkb_map_notify_event_t&>(event);
    if (any.xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY) {
        const auto& keyboard = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t&>(event);
        minKeyCode_ = keyboard.minKeyCode;
        maxKeyCode_ = keyboard.maxKeyCode;
        followKeymap();
    } else if (any.xkbType == XCB_XKB_MAP_NOTIFY) {
        followKeymap();
    }
}

}  // namespace corvale::x11
