/*
 * Turns a compiled XKB keymap into the plain table that key sending works from. Each stored
 * position is mapped to an XKB key code and asked for its text in every group, then the key codes
 * are searched for one that holds Control in the current group.
 */
#include "CorvaleCore/platform/XkbKeyboardLayout.h"

#include "CorvaleCore/platform/KeyPositions.h"

#include <xkbcommon/xkbcommon.h>

#include <array>

namespace corvale {

namespace {

/// The characters of the keysyms on the first shift level of `keyCode` in `group`.
std::string textOf(xkb_keymap* keymap, xkb_keycode_t keyCode, xkb_layout_index_t group) {
    const xkb_keysym_t* keysyms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keyCode, group, 0, &keysyms);
    std::string text;
    for (int index = 0; index < count; ++index) {
        // Eight bytes are enough for one character, at most four bytes of UTF-8, and its
        // terminating zero.
        std::array<char, 8> character{};
        // The length counts the terminating zero; 0 means the keysym has no character.
        const int length = xkb_keysym_to_utf8(keysyms[index], character.data(), character.size());
        // For "м" the length is 3 and two bytes are appended; 0 and negative results add nothing.
        if (length > 1) text.append(character.data(), static_cast<std::size_t>(length - 1));
    }
    return text;
}

}  // namespace

KeyboardLayout keyboardLayoutOf(xkb_keymap* keymap, std::uint32_t currentGroup) {
    KeyboardLayout layout;
    layout.currentGroup = currentGroup;
    const xkb_layout_index_t groups = xkb_keymap_num_layouts(keymap);
    const xkb_keycode_t lowest = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t highest = xkb_keymap_max_keycode(keymap);
    for (const KeyPosition& position : keyPositions()) {
        const auto keyCode = xkbKeyCodeForPosition(position.position);
        // Positions without a PC key, or outside this keymap's range, get no entry at all rather
        // than an empty one.
        if (!keyCode || *keyCode < lowest || *keyCode > highest) continue;
        KeyboardLayout::Key key{position.position, *keyCode, {}};
        for (xkb_layout_index_t group = 0; group < groups; ++group)
            key.textByGroup.push_back(textOf(keymap, *keyCode, group));
        layout.keys.push_back(std::move(key));
    }
    // The left Control key first, since that is the one people press.
    for (const xkb_keysym_t wanted : {XKB_KEY_Control_L, XKB_KEY_Control_R}) {
        // The code is stored in eight bits, hence the bound of 255. Once a key is found the
        // condition ends both searches, so the right Control key counts only when no left one
        // exists.
        for (xkb_keycode_t keyCode = lowest; keyCode <= highest && keyCode <= 255 && !layout.controlKeyCode;
             ++keyCode) {
            const xkb_keysym_t* keysyms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, keyCode, currentGroup, 0, &keysyms) == 1 &&
                keysyms[0] == wanted)
                layout.controlKeyCode = static_cast<std::uint8_t>(keyCode);
        }
    }
    return layout;
}

}  // namespace corvale
