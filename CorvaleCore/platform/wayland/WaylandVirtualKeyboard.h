#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"
#include "CorvaleCore/runtime/Result.h"

#include <memory>

namespace corvale::wayland {

/// The keyboard of a Wayland session as the paste side needs it, through a virtual keyboard that
/// the compositor makes for this client (zwp_virtual_keyboard_v1: sway and other wlroots desktops,
/// Hyprland), else through KWin's fake input (org_kde_kwin_fake_input), which KWin offers only to
/// programs whose installed desktop entry asks for it. Where the compositor offers neither,
/// `canPostEvents` is false.
///
/// The layout is the keymap that the compositor gives every client of the seat's keyboard, and
/// where the seat has no keyboard yet, the keymap of the session's XKB defaults (the `XKB_DEFAULT_*`
/// variables, as the compositor builds its own keyboards' keymaps). The virtual keyboard types
/// with that same keymap, so that its keys mean what they mean on the user's keyboard. It is a
/// keyboard of its own: the compositor hands the window in front its modifiers, not those the user
/// holds on another keyboard, so no held key joins the keystroke. KWin's fake input types into
/// KWin's own keyboard, with its keymap; there a key the user holds would join, but Wayland tells a
/// client that has not the keyboard nothing of what is held. `heldModifiers` and `heldModifierKeys`
/// therefore answer none either way.
///
/// Thread rules: owned by the main thread; every call is made there, and none waits for the
/// compositor: a new keymap or layout group that the compositor sent is taken in when a call finds
/// it, and key events are sent without waiting for an answer.
class WaylandVirtualKeyboard {
public:
    /// Connects to the compositor and, where it offers them, makes the virtual keyboard on the
    /// first seat and reads that seat's keymap, waiting for `compositorAnswerLimit` at most. Fails
    /// (domain `ErrorDomain::wayland`) without a compositor.
    [[nodiscard]] static Result<std::shared_ptr<VirtualKeyboard>> open();
};

}  // namespace corvale::wayland
