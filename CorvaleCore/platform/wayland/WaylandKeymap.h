#pragma once

#include <cstdint>
#include <memory>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace corvale::wayland {

/// The XKB objects that a client of the compositor's keyboards keeps, owned.
struct XkbContextDeleter {
    void operator()(xkb_context* context) const;
};
struct XkbKeymapDeleter {
    void operator()(xkb_keymap* keymap) const;
};
struct XkbStateDeleter {
    void operator()(xkb_state* state) const;
};
using XkbContext = std::unique_ptr<xkb_context, XkbContextDeleter>;
using XkbKeymap = std::unique_ptr<xkb_keymap, XkbKeymapDeleter>;
using XkbState = std::unique_ptr<xkb_state, XkbStateDeleter>;

/// The keymap of a `wl_keyboard.keymap` event: the text in the first `size` bytes of `descriptor`
/// (which this takes and closes), in `format`. Nothing when it is not an XKB keymap or cannot be
/// read or compiled.
[[nodiscard]] XkbKeymap keymapFromCompositor(xkb_context* context, std::uint32_t format, int descriptor,
                                             std::uint32_t size);

}  // namespace corvale::wayland
