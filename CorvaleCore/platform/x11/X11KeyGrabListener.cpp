/*
 * Holds keyboard shortcuts as passive key grabs on the X root window and reports their presses.
 * Public calls hop to the listener's runner and queue there as operations; each operation calls
 * `done` once on every path, after its answer if it has one. Connecting is queued first and leaves
 * behind the key code range, the Num Lock mask and the status that later operations rely on.
 * Requests go out in batches whose answers return through `await`, while events arrive separately
 * in `handle`. A keymap change queues one more operation, which makes the recorded grabs again if
 * the Num Lock mask moved.
 */
#include "CorvaleCore/platform/x11/X11KeyGrabListener.h"

#include "CorvaleCore/platform/KeyPositions.h"
#include "CorvaleCore/platform/x11/X11KeyGrabs.h"
#include "CorvaleCore/runtime/AppLogger.h"

// The keyboard extension's header names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <utility>

namespace corvale::x11 {

namespace {

/// Passive grabs report the keys to the grab window, never to windows of this client.
constexpr std::uint8_t reportToGrabWindow = 0;

}  // namespace

// Connecting is submitted before anyone can call another method, so grabs and releases requested
// right after construction queue behind it and find its outcome in place.
X11KeyGrabListener::X11KeyGrabListener(const TaskRunnerFactory& runners, PressHandler pressed)
    : pressed_(std::move(pressed)), runner_(runners(".hot-keys")) {
    submit([this](const Task& done) { connect(done); });
}

// The runner goes first, while the members that its tasks reach through `this` still exist; left
// to the members' own destruction, their declaration order would decide that.
X11KeyGrabListener::~X11KeyGrabListener() { runner_.reset(); }

// Adds the operation from the runner, so callers on other threads never touch `operations_`
// themselves. The lambda is mutable so that the operation can be moved on instead of copied.
void X11KeyGrabListener::submit(SerialOperations::Operation operation) {
    runner_->async([this, operation = std::move(operation)]() mutable { operations_.add(std::move(operation)); });
}

// Needs no waiting of its own: as an operation queued behind `connect`, it runs when the
// connection attempt is over and reads the status that attempt left.
void X11KeyGrabListener::whenConnected(StatusAnswer answer) {
    submit([this, answer = std::move(answer)](const Task& done) {
        answer(connectionStatus_);
        done();
    });
}

void X11KeyGrabListener::grab(KeyCombination combination, ShortcutEventId event, GrabAnswer answer) {
    submit([this, combination, event, answer = std::move(answer)](const Task& done) {
        grabNow(combination, event, answer, done);
    });
}

void X11KeyGrabListener::release(ShortcutGrabHandle handle, StatusAnswer answer) {
    submit([this, handle, answer = std::move(answer)](const Task& done) { releaseNow(handle, answer, done); });
}

// Opens the display, reads the Num Lock mask, then sets up the keyboard extension, each step
// starting from the answer to the one before. `done` is handed along the chain and called by
// whichever step ends it, so no grab starts halfway through.
void X11KeyGrabListener::connect(const Task& done) {
    Result<std::unique_ptr<X11Connection>> opened = X11Connection::open();
    if (!opened) {
        AppLogger::core().error("Global shortcuts are unavailable: %s", opened.error());
        // `connection_` stays null here, which is what makes `connected` refuse every later grab
        // and release.
        done();
        return;
    }
    // The setup data belongs to the XCB connection and is not freed here. The key code range must
    // be known before `readNumLockMask`, which asks for exactly that range.
    const xcb_setup_t* setup = xcb_get_setup((*opened)->get());
    minKeyCode_ = setup->min_keycode;
    maxKeyCode_ = setup->max_keycode;
    connection_ = X11RunnerConnection::make(*runner_, *std::move(opened), answerTimeout,
                                            [this](const xcb_generic_event_t& event) { handle(event); });
    // Answered with the keymap, so that looking the extension up later does not wait.
    xcb_prefetch_extension_data(connection_->get(), &xcb_xkb_id);
    readNumLockMask([this, done](std::optional<std::uint16_t> mask) {
        if (!mask) {
            AppLogger::core().error("Global shortcuts are unavailable: the X display does not answer");
            // The connection object exists by now, so the status alone keeps `connected` false
            // after this.
            connectionStatus_ = GlobalShortcutStatus::noAnswer;
            done();
            return;
        }
        // Must be set before the first grab, as `sendGrabs` derives the lock states to cover from
        // it.
        numLockMask_ = *mask;
        setUpKeyboardExtension(done);
    });
}

// The extension only improves how held keys and keymap changes are reported, so a display without
// it still counts as success. Silence does not: a timeout ends in `noAnswer`, and `connected` then
// stays false.
void X11KeyGrabListener::setUpKeyboardExtension(const Task& done) {
    xcb_connection_t* connection = connection_->get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    const auto finish = [this, done](std::int32_t status) {
        // A broken connection also shows up as missing replies, which would otherwise pass for a
        // missing extension and be reported as success.
        connectionStatus_ = connection_->connection().hasError() ? GlobalShortcutStatus::displayUnavailable : status;
        done();
    };
    // `keyboardEventBase_` stays 0 on this path, so `handle` relies on the core mapping events
    // alone.
    if (extension == nullptr || extension->present == 0) {
        AppLogger::core().error("The X display has no keyboard extension: held shortcut keys repeat their action");
        finish(GlobalShortcutStatus::success);
        return;
    }
    // The extension has to be told its version before it accepts other requests from a client. The
    // server works through requests in order, so the ones below can be sent without waiting for
    // this answer.
    const auto used = xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION);
    const auto flags =
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
    // A client of the keyboard extension learns of new keymaps only through the extension's events.
    const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    // The Num Lock mask is computed from the key symbols and the modifier map, so changes to other
    // parts of the map are not asked for.
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, mapParts, mapParts, nullptr);
    // Selecting events has no reply, so only the two requests that have one are awaited.
    connection_->await({
        .requests = {used.sequence, flags.sequence},
        .answered =
            [this, connection, used, flags, firstEvent = extension->first_event, finish] {
                const XcbReply<xcb_xkb_use_extension_reply_t> usedReply(
                    xcb_xkb_use_extension_reply(connection, used, nullptr));
                const XcbReply<xcb_xkb_per_client_flags_reply_t> flagsReply(
                    xcb_xkb_per_client_flags_reply(connection, flags, nullptr));
                if (!usedReply || usedReply->supported == 0) {
                    AppLogger::core().error(
                        "The X display has no keyboard extension: held shortcut keys repeat their action");
                } else {
                    // Set even when detectable auto-repeat was refused, because keymap changes
                    // still arrive as events of the extension.
                    keyboardEventBase_ = firstEvent;
                    if (!flagsReply || (flagsReply->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT) == 0) {
                        AppLogger::core().error(
                            "The X display cannot tell repeated keys: held shortcut keys repeat their action");
                    }
                }
                finish(GlobalShortcutStatus::success);
            },
        .timedOut = [finish] { finish(GlobalShortcutStatus::noAnswer); },
    });
}

// Calls `then` with the mask, with 0 when the server answered but a reply is missing, or with
// nothing on a timeout. The callers depend on the difference: with 0 they carry on without a Num
// Lock bit, while nothing makes `connect` fail and `followKeymap` keep the old mask.
void X11KeyGrabListener::readNumLockMask(std::function<void(std::optional<std::uint16_t> mask)> then) {
    xcb_connection_t* connection = connection_->get();
    const auto modifierCookie = xcb_get_modifier_mapping(connection);
    // The count includes both ends: key codes 8 to 255 make 248, which still fits the request's
    // 8-bit field.
    const auto keyboardCookie =
        xcb_get_keyboard_mapping(connection, minKeyCode_, static_cast<std::uint8_t>(maxKeyCode_ - minKeyCode_ + 1));
    connection_->await({
        .requests = {modifierCookie.sequence, keyboardCookie.sequence},
        .answered =
            [this, connection, modifierCookie, keyboardCookie, then] {
                const XcbReply<xcb_get_modifier_mapping_reply_t> modifierReply(
                    xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr));
                const XcbReply<xcb_get_keyboard_mapping_reply_t> keyboardReply(
                    xcb_get_keyboard_mapping_reply(connection, keyboardCookie, nullptr));
                if (!modifierReply || !keyboardReply) {
                    then(0);
                    return;
                }
                // Both pointers reach into the replies' own memory, so the replies must outlive
                // the copying below.
                const xcb_keycode_t* modifierKeys = xcb_get_modifier_mapping_keycodes(modifierReply.get());
                const xcb_keysym_t* keySyms = xcb_get_keyboard_mapping_keysyms(keyboardReply.get());
                const ModifierMapping modifiers{
                    .keyCodesPerModifier = modifierReply->keycodes_per_modifier,
                    .keyCodes = {modifierKeys,
                                 modifierKeys + xcb_get_modifier_mapping_keycodes_length(modifierReply.get())}};
                // The symbols form one flat list with a fixed number per key code. With a first
                // key code of 8 and 4 symbols each, those of key code 10 start at index 8.
                const KeyboardMapping keyboard{
                    .firstKeyCode = minKeyCode_,
                    .keySymsPerKeyCode = keyboardReply->keysyms_per_keycode,
                    .keySyms = {keySyms, keySyms + xcb_get_keyboard_mapping_keysyms_length(keyboardReply.get())}};
                then(numLockMask(modifiers, keyboard));
            },
        .timedOut = [then] { then(std::nullopt); },
    });
}

// The error check is made afresh each time, so a connection that breaks after a successful setup
// counts as lost although `connectionStatus_` still says success.
bool X11KeyGrabListener::connected() const {
    return connection_ && connectionStatus_ == GlobalShortcutStatus::success && !connection_->connection().hasError();
}

// Grants a combination only if it could be grabbed in every lock state, and records it only then.
// A press handled before that finds no entry in `grabs_` and is ignored.
void X11KeyGrabListener::grabNow(KeyCombination combination, ShortcutEventId event, const GrabAnswer& answer,
                                 const Task& done) {
    const auto refuse = [&](std::int32_t status) {
        answer(ShortcutGrabAnswer::failed(status));
        done();
    };
    if (!connected()) return refuse(GlobalShortcutStatus::displayUnavailable);
    const std::optional<std::uint8_t> position = xkbKeyCodeForPosition(combination.keyCode);
    // The server rejects key codes outside its range, so they are refused here without a request.
    if (!position || *position < minKeyCode_ || *position > maxKeyCode_) return refuse(GlobalShortcutStatus::noSuchKey);
    const xcb_keycode_t keyCode = *position;
    const std::uint16_t modifiers = x11ModifierMask(combination.modifiers);
    // The server would let this client grab the same combination twice. Two handles would then
    // stand for one grab, and releasing either would end both.
    for (const auto& [handle, grab] : grabs_) {
        if (grab.keyCode == keyCode && grab.modifiers == modifiers)
            return refuse(GlobalShortcutStatus::heldByAnotherClient);
    }
    std::vector<unsigned int> requests = sendGrabs(keyCode, modifiers);
    connection_->await({
        .requests = requests,
        .answered =
            [this, requests, keyCode, modifiers, event, answer, done] {
                if (const std::int32_t status = statusOf(requests); status != GlobalShortcutStatus::success) {
                    // All lock states or none: the states this client did get are given back (an
                    // ungrab never touches another client's grab).
                    sendUngrabs(keyCode, modifiers, false);
                    answer(ShortcutGrabAnswer::failed(status));
                    done();
                    return;
                }
                const ShortcutGrabHandle handle = nextHandle_++;
                grabs_.emplace(handle, Grab{.keyCode = keyCode, .modifiers = modifiers, .event = event});
                // A key released while it was not grabbed never reported its release.
                keysDown_.erase(keyCode);
                answer(ShortcutGrabAnswer::granted(handle));
                done();
            },
        .timedOut =
            [this, keyCode, modifiers, answer, done] {
                // The server may still make the grab, and nobody would hold its handle.
                sendUngrabs(keyCode, modifiers, false);
                answer(ShortcutGrabAnswer::failed(GlobalShortcutStatus::noAnswer));
                done();
            },
    });
}

// A lost connection is reported ahead of an unknown handle. The callback erases by handle and not
// by `found`, since it runs after this method has returned.
void X11KeyGrabListener::releaseNow(ShortcutGrabHandle handle, const StatusAnswer& answer, const Task& done) {
    const auto found = grabs_.find(handle);
    const std::int32_t refusal = !connected()            ? GlobalShortcutStatus::displayUnavailable
                                 : found == grabs_.end() ? GlobalShortcutStatus::unknownGrab
                                                         : GlobalShortcutStatus::success;
    if (refusal != GlobalShortcutStatus::success) {
        answer(refusal);
        done();
        return;
    }
    std::vector<unsigned int> requests = sendUngrabs(found->second.keyCode, found->second.modifiers, true);
    connection_->await({
        .requests = requests,
        .answered =
            [this, requests, handle, answer, done] {
                const std::int32_t status = statusOf(requests);
                // A failed or unanswered release leaves the entry in place, so its handle stays
                // known and can be released again.
                if (status == GlobalShortcutStatus::success) grabs_.erase(handle);
                answer(status);
                done();
            },
        .timedOut =
            [answer, done] {
                answer(GlobalShortcutStatus::noAnswer);
                done();
            },
    });
}

// Moves the grabs to a new Num Lock mask. The recorded key codes and modifiers do not change; only
// the lock states grabbed along with them do, so an unchanged mask needs no work.
void X11KeyGrabListener::followKeymap(const Task& done) {
    if (!connected()) {
        done();
        return;
    }
    readNumLockMask([this, done](std::optional<std::uint16_t> mask) {
        if (!mask || *mask == numLockMask_) {
            done();
            return;
        }
        // Has to come before the mask is replaced: `sendUngrabs` works out the lock states from
        // `numLockMask_`, and with the new mask it would miss grabs made under the old one.
        for (const auto& [handle, grab] : grabs_)
            sendUngrabs(grab.keyCode, grab.modifiers, false);
        numLockMask_ = *mask;
        // Requests are kept per grab so that each can be judged by itself, although all of them
        // are awaited as one batch.
        std::vector<std::pair<Grab, std::vector<unsigned int>>> regrabs;
        std::vector<unsigned int> requests;
        for (const auto& [handle, grab] : grabs_) {
            regrabs.emplace_back(grab, sendGrabs(grab.keyCode, grab.modifiers));
            requests.insert(requests.end(), regrabs.back().second.begin(), regrabs.back().second.end());
        }
        connection_->await({
            .requests = std::move(requests),
            .answered =
                [this, regrabs, done] {
                    for (const auto& [grab, sent] : regrabs) {
                        if (statusOf(sent) == GlobalShortcutStatus::success) continue;
                        AppLogger::core().error("A global shortcut was lost when the keyboard layout changed");
                        // Gives back the lock states that were obtained. The entry stays in
                        // `grabs_`, so its handle can still be released and the next change of
                        // mask tries the grab again.
                        sendUngrabs(grab.keyCode, grab.modifiers, false);
                    }
                    done();
                },
            .timedOut =
                [done] {
                    // Nothing is undone here, unlike in `grabNow`: the entries and their handles
                    // remain, so a grab the server makes late still has an owner.
                    AppLogger::core().error(
                        "The X display did not answer while the global shortcuts followed the "
                        "keyboard layout");
                    done();
                },
        });
    });
}

// A passive grab matches only the exact modifier state, so one request is sent per lock state. For
// modifiers 0x41 and a lock state of 0x10, the grab is made for 0x51. The requests are checked, so
// that their errors wait for `statusOf` instead of arriving as events.
std::vector<unsigned int> X11KeyGrabListener::sendGrabs(xcb_keycode_t keyCode, std::uint16_t modifiers) {
    xcb_connection_t* connection = connection_->get();
    const xcb_window_t root = connection_->connection().root();
    std::vector<unsigned int> requests;
    for (const std::uint16_t locks : lockVariants(numLockMask_)) {
        requests.push_back(xcb_grab_key_checked(connection, reportToGrabWindow, root,
                                                static_cast<std::uint16_t>(modifiers | locks), keyCode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                               .sequence);
    }
    return requests;
}

// Covers the same lock states as `sendGrabs`, provided the mask has not changed since. Returns the
// requests to await when `checked`; otherwise the list is empty and errors go unreported to the
// caller. Sent on the same connection as the grabs, the ungrabs are carried out after them, even
// when the server is late.
std::vector<unsigned int> X11KeyGrabListener::sendUngrabs(xcb_keycode_t keyCode, std::uint16_t modifiers,
                                                          bool checked) {
    xcb_connection_t* connection = connection_->get();
    const xcb_window_t root = connection_->connection().root();
    std::vector<unsigned int> requests;
    for (const std::uint16_t locks : lockVariants(numLockMask_)) {
        const auto mask = static_cast<std::uint16_t>(modifiers | locks);
        if (checked) {
            requests.push_back(xcb_ungrab_key_checked(connection, keyCode, root, mask).sequence);
        } else {
            xcb_ungrab_key(connection, keyCode, root, mask);
        }
    }
    // Callers do not await unchecked requests, so without the flush these could linger in XCB's
    // output buffer.
    if (!checked) xcb_flush(connection);
    return requests;
}

// Returns the first error's X code as the status: outcomes of none, 10, none give 10. Call it only
// once the requests are answered, or the checks block the runner.
std::int32_t X11KeyGrabListener::statusOf(const std::vector<unsigned int>& requests) const {
    xcb_connection_t* connection = connection_->get();
    std::int32_t status = GlobalShortcutStatus::success;
    // Goes on after the first error, so that the errors of the remaining requests are collected
    // from XCB too.
    for (const unsigned int request : requests) {
        // Answered already, so the check does not wait.
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, xcb_void_cookie_t{request}));
        if (error && status == GlobalShortcutStatus::success) status = error->error_code;
    }
    // On a broken connection a check may find no error, which would read as success, so this
    // overrides whatever the loop found.
    if (connection_->connection().hasError()) status = GlobalShortcutStatus::displayUnavailable;
    return status;
}

void X11KeyGrabListener::handle(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client; without it 0x82 and 2 are both a key press.
    const std::uint8_t type = event.response_type & 0x7f;
    const auto followKeymapLater = [this] {
        // One follow-up covers every change seen before it starts.
        if (std::exchange(keymapFollowWaiting_, true)) return;
        // Queued instead of run at once, because an event can arrive while another operation is
        // still waiting for its answers.
        operations_.add([this](const Task& done) {
            // Cleared before the keymap is read, so a change that arrives during the follow-up
            // queues another one.
            keymapFollowWaiting_ = false;
            followKeymap(done);
        });
    };
    switch (type) {
        case XCB_KEY_PRESS: {
            const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
            // The state also carries lock and button bits, while grabs are recorded without them.
            // With Num Lock on 0x10, a press for a grab of 0x41 reports 0x51 and has to come down
            // to 0x41 to match.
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
            // Modifiers are not compared, as they may have been let go before the key. A key left
            // in the set would have its next press taken for a repeat.
            keysDown_.erase(reinterpret_cast<const xcb_key_release_event_t&>(event).detail);
            return;
        case XCB_MAPPING_NOTIFY: {
            const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
            // A new order of pointer buttons affects neither keys nor modifiers.
            if (mapping.request != XCB_MAPPING_POINTER) followKeymapLater();
            return;
        }
        default:
            break;
    }
    // The test for 0 matters beyond a missing extension: errors have response type 0 and would
    // otherwise match an unset base.
    if (keyboardEventBase_ == 0 || type != keyboardEventBase_) return;
    // The keyboard extension's events share one event code and tell their kind in the second byte.
    const auto& any = reinterpret_cast<const xcb_xkb_map_notify_event_t&>(event);
    if (any.xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY) {
        const auto& keyboard = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t&>(event);
        // Taken over at once, since the follow-up asks for the mapping of this range and `grabNow`
        // checks key codes against it.
        minKeyCode_ = keyboard.minKeyCode;
        maxKeyCode_ = keyboard.maxKeyCode;
        followKeymapLater();
    } else if (any.xkbType == XCB_XKB_MAP_NOTIFY) {
        followKeymapLater();
    }
}

}  // namespace corvale::x11
