#include "CorvaleCore/shortcuts/ShortcutDefaults.h"

namespace corvale::ShortcutDefaults {

namespace {

/// The key that types V on a US layout.
constexpr std::uint16_t keyV = 9;

}  // namespace

// Both display texts are kept exactly as first shipped; the first does not follow the symbol order
// that recording produces.
const HotKey& menuHotKey() {
    static const HotKey hotKey{
        .keyCode = keyV, .modifiers = {HotKey::Modifier::command, HotKey::Modifier::shift}, .displayString = "⌘⇧V"};
    return hotKey;
}

const HotKey& pasteHotKey() {
    static const HotKey hotKey{
        .keyCode = keyV, .modifiers = {HotKey::Modifier::command, HotKey::Modifier::control}, .displayString = "⌃⌘V"};
    return hotKey;
}

}  // namespace corvale::ShortcutDefaults
