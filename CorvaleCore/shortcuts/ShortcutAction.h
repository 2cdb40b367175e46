#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// The application's two global shortcuts. The raw value is also the registration id used with the
/// hot key manager.
enum class ShortcutAction : std::uint32_t {
    menu = 1,           // opens the history menu at the pointer; its key is the "menuHotKey" setting
    pastePrevious = 2,  // pastes the previous item; its key is the "pasteHotKey" setting
};

/// Every action, in this order.
inline constexpr std::array<ShortcutAction, 2> allShortcutActions = {ShortcutAction::menu,
                                                                     ShortcutAction::pastePrevious};

[[nodiscard]] constexpr std::uint32_t rawValue(ShortcutAction action) { return static_cast<std::uint32_t>(action); }

/// The other of the two actions.
[[nodiscard]] constexpr ShortcutAction otherAction(ShortcutAction action) {
    return action == ShortcutAction::menu ? ShortcutAction::pastePrevious : ShortcutAction::menu;
}

/// The action's stable name, "menu" or "paste-previous": desktops that bind shortcuts for an
/// application remember the user's keys under it.
[[nodiscard]] std::string_view identifier(ShortcutAction action);

/// The action whose `identifier` is `name`; nothing for any other name.
[[nodiscard]] std::optional<ShortcutAction> shortcutActionNamed(std::string_view name);

/// The localised name of the action.
[[nodiscard]] std::string title(ShortcutAction action);

/// The localised name of what the action does: without immediate paste, the paste shortcut swaps the
/// two newest entries instead of pasting.
[[nodiscard]] std::string title(ShortcutAction action, bool immediatePasteEnabled);

}  // namespace corvale
