/*
 * Builds the paste keystroke as a list of key events and posts it in one call. `paste` first asks
 * for permission, then reads the layout and held keys afresh, so a layout switch between two
 * pastes is followed. A missing layout, key or Control key yields no list, and then nothing is
 * posted.
 */
#include "CorvaleCore/paste/KeySimulator.h"

#include "CorvaleCore/paste/PasteKeyResolver.h"

namespace corvale::KeySimulator {

std::optional<std::vector<KeyEvent>> makePasteEvents(const KeyboardLayout& layout, std::optional<std::uint8_t> keyCode,
                                                     std::span<const std::uint8_t> heldModifierKeys) {
    if (!keyCode || !layout.controlKeyCode) return std::nullopt;
    const std::uint8_t control = *layout.controlKeyCode;
    std::vector<KeyEvent> events;
    // With key 50 held, Control 37 and paste key 55 the list is 50 up, 37 down, 55 down, 55 up, 37
    // up, 50 down.
    for (const std::uint8_t held : heldModifierKeys)
        events.push_back({held, false});
    events.insert(events.end(), {{control, true}, {*keyCode, true}, {*keyCode, false}, {control, false}});
    for (const std::uint8_t held : heldModifierKeys)
        events.push_back({held, true});
    return events;
}

std::optional<std::vector<KeyEvent>> makePasteEvents(VirtualKeyboard& keyboard) {
    const auto layout = keyboard.currentLayout();
    if (!layout) return std::nullopt;
    return makePasteEvents(*layout, PasteKeyResolver::keyCode(*layout), keyboard.heldModifierKeys());
}

bool paste(VirtualKeyboard& keyboard) {
    if (!ensureAccessibility(keyboard)) return false;
    const auto events = makePasteEvents(keyboard);
    return events && keyboard.post(*events);
}

bool ensureAccessibility(VirtualKeyboard& keyboard) { return keyboard.canPostEvents(); }

}  // namespace corvale::KeySimulator
