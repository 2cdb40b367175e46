#pragma once

#include "CorvaleCore/shortcuts/HotKey.h"

#include <optional>
#include <string>
#include <string_view>

/// A shortcut written as the desktop's own services and configuration files write it: Super is the
/// logo key (sway's Mod4), option is Alt (Mod1), and the key is named by the keysym it types on a US
/// layout (`usKeysymNameForPosition`). Each gives nothing for a key without such a name. Pure; any
/// thread.
namespace corvale::DesktopShortcutTriggers {

/// The trigger in the freedesktop shortcut format, which the global-shortcuts portal takes as the
/// preferred trigger: "CTRL", "ALT", "SHIFT" and "LOGO" in this order, each followed by "+", then
/// the key: "LOGO+SHIFT+v".
[[nodiscard]] std::optional<std::string> portalTrigger(const HotKey& hotKey);

/// The line of sway's (and i3's) configuration that runs `command` on the shortcut:
/// "bindsym Mod4+Shift+v exec corvale menu".
[[nodiscard]] std::optional<std::string> swayBinding(const HotKey& hotKey, std::string_view command);

}  // namespace corvale::DesktopShortcutTriggers
