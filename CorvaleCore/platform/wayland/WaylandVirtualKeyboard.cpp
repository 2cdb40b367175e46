#include "CorvaleCore/platform/wayland/WaylandVirtualKeyboard.h"

#include "CorvaleCore/platform/XkbKeyboardLayout.h"
#include "CorvaleCore/platform/wayland/WaylandDisplay.h"
#include "CorvaleCore/platform/wayland/WaylandKeymap.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/Localization.h"

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <xkbcommon/xkbcommon.h>


#include <algorithm>
#include <chrono>
#include <cstring>

namespace corvale::wayland {

namespace {

constexpr std::string_view managerInterface = "zwp_virtual_keyboard_manager_v1";
constexpr std::string_view fakeInputInterface = "org_kde_kwin_fake_input";
/// Version 4 brought the keys.
constexpr std::uint32_t fakeInputVersion = 4;

constexpr LocalizedText applicationNameText{"WaylandVirtualKeyboardIntl", "applicationName", "Corvale",
                                            "WaylandVirtualKeyboardIntl: applicationName."};
constexpr LocalizedText fakeInputReasonText{"WaylandVirtualKeyboardIntl", "fakeInputReason",
                                            "Pastes the entry you choose from the clipboard history.",
                                            "WaylandVirtualKeyboardIntl: fakeInputReason."};
const LocalizedTextTable table{&applicationNameText, &fakeInputReasonText};
constexpr std::string_view seatInterface = "wl_seat";
constexpr std::uint32_t managerVersion = 1;
constexpr std::uint32_t seatVersion = 1;

/// Milliseconds on the monotonic clock: key events carry a time whose base is free but which must
/// not go back.
std::uint32_t timestampNow() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

class SeatVirtualKeyboard final : public VirtualKeyboard {
public:
    explicit SeatVirtualKeyboard(ListedConnection connection)
        : connection_(std::move(connection)), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

    ~SeatVirtualKeyboard() override {
        if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
        if (fakeInput_ != nullptr) org_kde_kwin_fake_input_destroy(fakeInput_);
        if (manager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager_);
        if (seatKeyboard_ != nullptr) wl_keyboard_destroy(seatKeyboard_);
        if (seat_ != nullptr) wl_seat_destroy(seat_);
        if (connection_.display) wl_display_flush(connection_.display.get());
    }

    SeatVirtualKeyboard(const SeatVirtualKeyboard&) = delete;
    SeatVirtualKeyboard& operator=(const SeatVirtualKeyboard&) = delete;

    /// Binds the seat and the manager, reads the seat's keymap and makes the virtual keyboard; on
    /// the opening thread.
    Result<void> open(std::chrono::steady_clock::time_point deadline) {
        const auto& globals = connection_.globals;
        const auto seat = std::ranges::find(globals, seatInterface, &WaylandGlobal::interface);
        const auto manager = std::ranges::find(globals, managerInterface, &WaylandGlobal::interface);
        const auto fakeInput = std::ranges::find(globals, fakeInputInterface, &WaylandGlobal::interface);
        const bool hasFakeInput = fakeInput != globals.end() && fakeInput->version >= fakeInputVersion;
        if (seat == globals.end() || (manager == globals.end() && !hasFakeInput)) return {};
        seat_ = static_cast<wl_seat*>(wl_registry_bind(connection_.registry.get(), seat->name, &wl_seat_interface,
                                                       std::min(seat->version, seatVersion)));
        wl_seat_add_listener(seat_, &seatListener, this);
        // The first answer tells whether the seat has a keyboard, the second brings its keymap.
        for (int answer = 0; answer < 2; ++answer) {
            if (!roundTrip(connection_.display.get(), deadline)) return fail(noAnswerError());
        }
        if (!keymap_) keymap_.reset(xkb_keymap_new_from_names(context_.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!keymap_) {
            AppLogger::paste().error(
                "The paste keystroke has no keyboard layout: the session's XKB defaults give none");
            return {};
        }
        if (manager != globals.end()) {
            manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(connection_.registry.get(), manager->name, &zwp_virtual_keyboard_manager_v1_interface,
                                 std::min(manager->version, managerVersion)));
            keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
            if (!uploadKeymap()) return {};
        } else {
            // KWin's own fake input, which types into its keyboard with the user's keymap.
            fakeInput_ = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
                connection_.registry.get(), fakeInput->name, &org_kde_kwin_fake_input_interface, fakeInputVersion));
            org_kde_kwin_fake_input_authenticate(fakeInput_, localized(applicationNameText).c_str(),
                                                 localized(fakeInputReasonText).c_str());
        }
        // A compositor that refuses this client ends the connection with an error.
        if (!roundTrip(connection_.display.get(), deadline) || wl_display_get_error(connection_.display.get()) != 0) {
            AppLogger::paste().error("The Wayland compositor refused Corvale a virtual keyboard");
            return {};
        }
        canPost_ = true;
        return {};
    }

    bool canPostEvents() override {
        takeInWhatCame();
        return canPost_;
    }

    std::optional<KeyboardLayout> currentLayout() override {
        takeInWhatCame();
        if (!keymap_) return std::nullopt;
        return keyboardLayoutOf(keymap_.get(), group_);
    }

    std::uint32_t heldModifiers() override { return 0; }

    std::vector<std::uint8_t> heldModifierKeys() override { return {}; }

    bool post(std::span<const KeyEvent> events) override {
        takeInWhatCame();
        if (!canPost_) return false;
        if (fakeInput_ != nullptr) {
            for (const KeyEvent& event : events) {
                if (event.keyCode < 8) return false;
                org_kde_kwin_fake_input_keyboard_key(
                    fakeInput_, event.keyCode - 8U,
                    event.isPress ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
            }
            return wl_display_flush(connection_.display.get()) >= 0 &&
                   wl_display_get_error(connection_.display.get()) == 0;
        }
        // Each keystroke starts from a keyboard with nothing held, in the group in use.
        typingState_.reset(xkb_state_new(uploaded_.get()));
        xkb_state_update_mask(typingState_.get(), 0, 0, 0, 0, 0, group_);
        sendModifiers();
        for (const KeyEvent& event : events) {
            if (event.keyCode < 8) return false;
            zwp_virtual_keyboard_v1_key(keyboard_, timestampNow(), event.keyCode - 8U,
                                        event.isPress ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
            // The compositor passes on the modifiers that this keyboard says it holds.
            xkb_state_update_key(typingState_.get(), event.keyCode, event.isPress ? XKB_KEY_DOWN : XKB_KEY_UP);
            sendModifiers();
        }
        return wl_display_flush(connection_.display.get()) >= 0 && wl_display_get_error(connection_.display.get()) == 0;
    }

private:
    /// Gives the virtual keyboard the layout's keymap; false when it cannot be handed over.
    bool uploadKeymap() {
        const std::unique_ptr<char, decltype(&std::free)> text(
            xkb_keymap_get_as_string(keymap_.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
        if (!text) return false;
        // With its terminating zero, which the compositor's reading expects within the size.
        const std::size_t size = std::strlen(text.get()) + 1;
        auto file = sealedMemoryFile(ByteView(reinterpret_cast<const std::uint8_t*>(text.get()), size), "keymap");
        if (!file) {
            AppLogger::paste().error("The paste keystroke's keyboard layout cannot be handed to the compositor",
                                     file.error());
            return false;
        }
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file->get(),
                                       static_cast<std::uint32_t>(size));
        uploaded_.reset(xkb_keymap_ref(keymap_.get()));
        return true;
    }

    void sendModifiers() {
        xkb_state* state = typingState_.get();
        zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    /// Dispatches the events that came since the last call, without waiting: a new keymap of the
    /// seat, a switched group.
    void takeInWhatCame() {
        wl_display* display = connection_.display.get();
        if (!display || wl_display_get_error(display) != 0) {
            canPost_ = false;
            return;
        }
        if (wl_display_dispatch_pending(display) < 0) canPost_ = false;
        if (isReadable(wl_display_get_fd(display)) && !readAndDispatchEvents(display)) canPost_ = false;
        if (canPost_ && keyboard_ != nullptr && keymap_ && uploaded_ && keymap_.get() != uploaded_.get()) {
            // The user's layout changed: type with the new one.
            canPost_ = uploadKeymap();
        }
    }

    void seatCapabilities(std::uint32_t capabilities) {
        const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        if (hasKeyboard && seatKeyboard_ == nullptr) {
            seatKeyboard_ = wl_seat_get_keyboard(seat_);
            wl_keyboard_add_listener(seatKeyboard_, &keyboardListener, this);
        } else if (!hasKeyboard && seatKeyboard_ != nullptr) {
            wl_keyboard_destroy(seatKeyboard_);
            seatKeyboard_ = nullptr;
        }
    }

    void seatKeymap(std::uint32_t format, int descriptor, std::uint32_t size) {
        auto keymap = keymapFromCompositor(context_.get(), format, descriptor, size);
        if (!keymap) return;
        // Once this keyboard types, the compositor sends its keymap back: the same text, so kept as is.
        if (uploaded_ && keymapText(keymap.get()) == keymapText(uploaded_.get())) return;
        // The seat's keymap is that of the keyboard that typed last, which may be another program's
        // virtual keyboard with a keymap of only the keys it types: no layout a user types with.
        if (!hasLatinLetters(keymap.get())) return;
        keymap_ = std::move(keymap);
    }

    /// Whether some key of `keymap` types the Latin letters' "v" in some group, as every layout
    /// that people type with has.
    static bool hasLatinLetters(xkb_keymap* keymap) {
        const xkb_layout_index_t groups = xkb_keymap_num_layouts(keymap);
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
            for (xkb_layout_index_t group = 0; group < groups; ++group) {
                const xkb_keysym_t* keysyms = nullptr;
                if (xkb_keymap_key_get_syms_by_level(keymap, code, group, 0, &keysyms) == 1 && keysyms[0] == XKB_KEY_v)
                    return true;
            }
        }
        return false;
    }

    static std::string keymapText(xkb_keymap* keymap) {
        const std::unique_ptr<char, decltype(&std::free)> text(
            xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
        return text ? std::string(text.get()) : std::string();
    }

    static SeatVirtualKeyboard& self(void* data) { return *static_cast<SeatVirtualKeyboard*>(data); }

    static const wl_seat_listener seatListener;
    static const wl_keyboard_listener keyboardListener;

    ListedConnection connection_;
    const XkbContext context_;
    wl_seat* seat_ = nullptr;
    wl_keyboard* seatKeyboard_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    org_kde_kwin_fake_input* fakeInput_ = nullptr;
    /// The user's layout, and the one the virtual keyboard types with.
    XkbKeymap keymap_;
    XkbKeymap uploaded_;
    XkbState typingState_;
    std::uint32_t group_ = 0;
    bool canPost_ = false;
};

const wl_seat_listener SeatVirtualKeyboard::seatListener{
    .capabilities = [](void* data, wl_seat*, std::uint32_t capabilities) { self(data).seatCapabilities(capabilities); },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_keyboard_listener SeatVirtualKeyboard::keyboardListener{
    .keymap = [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t descriptor,
                 std::uint32_t size) { self(data).seatKeymap(format, descriptor, size); },
    .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    .key = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .modifiers = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t group) { self(data).group_ = group; },
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

}  // namespace

Result<std::shared_ptr<VirtualKeyboard>> WaylandVirtualKeyboard::open() {
    const auto deadline = answerDeadline();
    auto connection = connectAndListGlobals(deadline);
    if (!connection) return fail(connection.error());
    auto keyboard = std::make_shared<SeatVirtualKeyboard>(*std::move(connection));
    if (auto opened = keyboard->open(deadline); !opened) return fail(opened.error());
    return std::shared_ptr<VirtualKeyboard>(std::move(keyboard));
}

}  // namespace corvale::wayland
