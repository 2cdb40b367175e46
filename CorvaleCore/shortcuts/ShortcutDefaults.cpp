#include "CorvaleCore/shortcuts/ShortcutDefaults.h"

#include "CorvaleCore/platform/GlobalShortcuts.h"

namespace corvale::ShortcutDefaults {

// Both display texts are kept exactly as first shipped; the first does not follow the symbol order
// that recording produces.
const HotKey& menuHotKey() {
    static const HotKey hotKey{.keyCode = KeyCodes::keyV,
                               .modifiers = {HotKey::Modifier::command, HotKey::Modifier::shift},
                               .displayString = "⌘⇧V"};
    return hotKey;
}

const HotKey& pasteHotKey() {
    static const HotKey hotKey{.keyCode = KeyCodes::keyV,
                               .modifiers = {HotKey::Modifier::command, HotKey::Modifier::control},
                               .displayString = "⌃⌘V"};
    return hotKey;
}

}  // namespace corvale::ShortcutDefaults
