#include "CorvaleCore/platform/XkbKeyNames.h"

#include "CorvaleCore/platform/KeyPositions.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <memory>

namespace corvale {

namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

/// The US layout on the evdev key codes, whatever the session's own layout: desktops name keys by
/// what they type there. Null when the XKB data is not installed.
xkb_keymap* usKeymap() {
    static const std::unique_ptr<xkb_keymap, KeymapDeleter> keymap = [] {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        if (context == nullptr) return std::unique_ptr<xkb_keymap, KeymapDeleter>();
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        std::unique_ptr<xkb_keymap, KeymapDeleter> compiled(
            xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        xkb_context_unref(context);
        return compiled;
    }();
    return keymap.get();
}

}  // namespace

std::optional<std::string> usKeysymNameForPosition(std::uint16_t position) {
    xkb_keymap* keymap = usKeymap();
    const auto keyCode = xkbKeyCodeForPosition(position);
    if (keymap == nullptr || !keyCode) return std::nullopt;
    const xkb_keysym_t* keysyms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, *keyCode, 0, 0, &keysyms) != 1) return std::nullopt;
    std::array<char, 64> name{};
    if (xkb_keysym_get_name(keysyms[0], name.data(), name.size()) <= 0) return std::nullopt;
    return std::string(name.data());
}

}  // namespace corvale
