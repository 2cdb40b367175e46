#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// The choice of tray icon. The raw value is the case name; it is what the settings store. The
/// images belong to the application; each icon names its own artwork among them.
enum class MenubarIcon {
    clipboard,
    clipboardStack,
    copy,
    history,
    library,
    recentClips,
    checklist,
    tray,
    paperclip,
};

/// Every icon, in this order.
inline constexpr std::array<MenubarIcon, 9> allMenubarIcons = {
    MenubarIcon::clipboard, MenubarIcon::clipboardStack, MenubarIcon::copy,
    MenubarIcon::history,   MenubarIcon::library,        MenubarIcon::recentClips,
    MenubarIcon::checklist, MenubarIcon::tray,           MenubarIcon::paperclip,
};

/// The icon's raw value, also its identity.
[[nodiscard]] std::string_view rawValue(MenubarIcon icon);

/// The icon with this raw value; nothing for any other string.
[[nodiscard]] std::optional<MenubarIcon> menubarIconFromRawValue(std::string_view rawValue);

/// The icon's localised name.
[[nodiscard]] std::string title(MenubarIcon icon);

/// The name of the icon's artwork among the application's pictures ("Menubar-01-clipboard"); nothing
/// for the paperclip, which has none and is drawn as the paperclip symbol.
[[nodiscard]] std::optional<std::string_view> artworkName(MenubarIcon icon);

}  // namespace corvale
