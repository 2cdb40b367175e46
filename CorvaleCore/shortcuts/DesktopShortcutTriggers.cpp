/*
 * Turns a stored hot key into the text that other programs read: a trigger for the
 * global-shortcuts portal or a complete sway configuration line, both built by one joining helper
 * from their own table of modifier names.
 */
#include "CorvaleCore/shortcuts/DesktopShortcutTriggers.h"

#include "CorvaleCore/platform/XkbKeyNames.h"

#include <array>
#include <utility>

namespace corvale::DesktopShortcutTriggers {

namespace {

using Modifier = HotKey::Modifier;

/// The modifiers in the order a trigger lists them, with their names in `names`.
template <std::size_t count>
std::optional<std::string> joined(const HotKey& hotKey,
                                  const std::array<std::pair<Modifier, std::string_view>, count>& names) {
    // Looked up first, since a position without a key name gives no text at all, whatever the
    // modifiers.
    auto key = usKeysymNameForPosition(hotKey.keyCode);
    if (!key) return std::nullopt;
    std::string trigger;
    for (const auto& [modifier, name] : names) {
        // The table's order decides the output, and each name brings its own "+", so a key without
        // modifiers stands alone.
        if (hotKey.modifiers.contains(modifier)) trigger.append(name).append("+");
    }
    return trigger + *key;
}

}  // namespace

std::optional<std::string> portalTrigger(const HotKey& hotKey) {
    static constexpr std::array<std::pair<Modifier, std::string_view>, 4> names{{
        {Modifier::control, "CTRL"},
        {Modifier::option, "ALT"},
        {Modifier::shift, "SHIFT"},
        {Modifier::command, "LOGO"},
    }};
    return joined(hotKey, names);
}

std::optional<std::string> swayBinding(const HotKey& hotKey, std::string_view command) {
    // Command with Shift and a key named "v" becomes "Mod4+Shift+v" here, but "SHIFT+LOGO+v" in
    // the portal's form.
    static constexpr std::array<std::pair<Modifier, std::string_view>, 4> names{{
        {Modifier::command, "Mod4"},
        {Modifier::control, "Ctrl"},
        {Modifier::option, "Mod1"},
        {Modifier::shift, "Shift"},
    }};
    const auto combination = joined(hotKey, names);
    if (!combination) return std::nullopt;
    return "bindsym " + *combination + " exec " + std::string(command);
}

}  // namespace corvale::DesktopShortcutTriggers
