#include "CorvaleCore/platform/x11/X11VirtualKeyboard.h"

#include "CorvaleCore/platform/XkbKeyboardLayout.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>
// The XKB protocol header names a field `explicit`, a keyword of C++.
#define explicit explicitComponents
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace corvale::x11 {

namespace {

/// The server announcements after which the keymap must be read again.
constexpr std::uint16_t keymapEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
// Passed both as the parts affected and as the parts wanted, which switches on notification for
// each listed part.
constexpr std::uint16_t keymapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                      XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                      XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                      XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;

// Lock, Mod2, Mod3 and Mod5 add nothing, so 0 means no modifier of interest; heldModifierKeys()
// relies on that. Mod1 is taken as alt and Mod4 as super without asking the keymap. Shift with
// Control (0x01 | 0x04) gives both flags, Lock alone (0x02) gives 0.
std::uint32_t modifiersOf(std::uint8_t x11Mask) {
    std::uint32_t modifiers = 0;
    if ((x11Mask & XCB_MOD_MASK_SHIFT) != 0) modifiers |= KeyboardModifier::shift;
    if ((x11Mask & XCB_MOD_MASK_CONTROL) != 0) modifiers |= KeyboardModifier::control;
    if ((x11Mask & XCB_MOD_MASK_1) != 0) modifiers |= KeyboardModifier::alt;
    if ((x11Mask & XCB_MOD_MASK_4) != 0) modifiers |= KeyboardModifier::super;
    return modifiers;
}

}  // namespace

Result<std::shared_ptr<VirtualKeyboard>> X11VirtualKeyboard::open() {
    auto connection = X11Connection::open();
    if (!connection) return fail(connection.error());
    // The constructor is private, out of reach of std::make_shared, hence the plain new.
    return std::shared_ptr<VirtualKeyboard>(new X11VirtualKeyboard(*std::move(connection)));
}

X11VirtualKeyboard::X11VirtualKeyboard(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection)) {
    xcb_connection_t* const x = connection_->get();
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(x, &xcb_test_id);
    // The extension data belongs to xcb's cache on the connection and must not be freed.
    hasXTest_ = xtest != nullptr && xtest->present != 0;

    std::uint8_t eventBase = 0;
    if (xkb_x11_setup_xkb_extension(x, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventBase, nullptr) != 1)
        return;
    deviceId_ = xkb_x11_get_core_keyboard_device_id(x);
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // A context created before this return is still released by the destructor.
    if (deviceId_ < 0 || context_ == nullptr) return;
    xkbEventBase_ = eventBase;
    // Selected before the first read, so that no new keymap can slip between the two.
    xcb_xkb_select_events(x, static_cast<xcb_xkb_device_spec_t>(deviceId_), keymapEvents, 0, keymapEvents, keymapParts,
                          keymapParts, nullptr);
    // Set last: readState() and the keymap read behind it need the device, the context and the
    // event base together.
    hasXkb_ = true;
}

X11VirtualKeyboard::~X11VirtualKeyboard() {
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

bool X11VirtualKeyboard::canPostEvents() { return hasXTest_ && !connection_->hasError(); }

std::optional<X11VirtualKeyboard::State> X11VirtualKeyboard::readState() {
    if (!hasXkb_) return std::nullopt;
    xcb_connection_t* const x = connection_->get();
    XcbReply<xcb_xkb_get_state_reply_t> reply(
        xcb_xkb_get_state_reply(x, xcb_xkb_get_state(x, static_cast<xcb_xkb_device_spec_t>(deviceId_)), nullptr));
    if (!reply) return std::nullopt;
    // The reply came after every event sent before it: a new keymap announced by then is seen now.
    while (auto event = connection_->pollEvent()) {
        // The top bit only marks an event sent by another client. XKB delivers its event kinds
        // under a single code, so both selected kinds match here.
        if ((event->response_type & 0x7F) == xkbEventBase_) keymapIsStale_ = true;
    }
    // Base modifiers exclude latched and locked ones, so an active Caps Lock does not count as
    // held.
    return State{reply->group, reply->baseMods};
}

xkb_keymap* X11VirtualKeyboard::keymap() {
    if (!keymapIsStale_) return keymap_;
    // On failure the old keymap and the stale flag both stay, so the next call tries again while
    // this one returns null instead of an outdated map. The returned pointer is borrowed and holds
    // until the next successful reread.
    xkb_keymap* fresh =
        xkb_x11_keymap_new_from_device(context_, connection_->get(), deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (fresh == nullptr) return nullptr;
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    keymap_ = fresh;
    keymapIsStale_ = false;
    return keymap_;
}

std::optional<KeyboardLayout> X11VirtualKeyboard::currentLayout() {
    // Must precede keymap(): this call notices a new keymap, and in the other order a switched
    // layout would show up one call late.
    const auto state = readState();
    if (!state) return std::nullopt;
    xkb_keymap* const current = keymap();
    if (current == nullptr) return std::nullopt;
    return keyboardLayoutOf(current, state->group);
}

std::uint32_t X11VirtualKeyboard::heldModifiers() {
    const auto state = readState();
    return state ? modifiersOf(state->heldModifierMask) : 0;
}

std::vector<std::uint8_t> X11VirtualKeyboard::heldModifierKeys() {
    xcb_connection_t* const x = connection_->get();
    // Both requests go out before the wait for either reply, so their trips overlap.
    const auto keymapCookie = xcb_query_keymap(x);
    const auto modifiersCookie = xcb_get_modifier_mapping(x);
    XcbReply<xcb_query_keymap_reply_t> down(xcb_query_keymap_reply(x, keymapCookie, nullptr));
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(x, modifiersCookie, nullptr));
    if (!down || !mapping) return {};
    // The mapping lists, per modifier in the order of the X11 mask bits, the same number of key codes.
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    std::vector<std::uint8_t> held;
    for (int modifier = 0; modifier < 8; ++modifier) {
        // Skips the rows of modifiers that modifiersOf() does not report, such as Lock.
        if (modifiersOf(static_cast<std::uint8_t>(1U << modifier)) == 0) continue;
        for (int index = 0; index < perModifier; ++index) {
            // With 4 codes per modifier, Mod4 (row 6) occupies entries 24 to 27.
            const xcb_keycode_t code = codes[modifier * perModifier + index];
            // Code 0 marks an unused slot. The key state is a bitmap with one bit per key code:
            // code 50 is bit 2 of byte 6.
            if (code != 0 && (down->keys[code / 8] & (1U << (code % 8))) != 0) held.push_back(code);
        }
    }
    // A key may be listed more than once, and unique() drops only neighbouring duplicates, so the
    // sort has to come first.
    std::ranges::sort(held);
    const auto [first, last] = std::ranges::unique(held);
    held.erase(first, last);
    return held;
}

bool X11VirtualKeyboard::post(std::span<const KeyEvent> events) {
    if (!canPostEvents()) return false;
    xcb_connection_t* const x = connection_->get();
    for (const KeyEvent& event : events) {
        // The time is a delay here, and the current-time constant (0) means none; the server
        // handles the requests in the order of the span.
        xcb_test_fake_input(x, event.isPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE, event.keyCode, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    }
    // Sent together and confirmed by the server's answer to the next request.
    connection_->roundTrip();
    return !connection_->hasError();
}

}  // namespace corvale::x11
