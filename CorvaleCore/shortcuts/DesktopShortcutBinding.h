#pragma once

#include "CorvaleCore/shortcuts/ShortcutAction.h"

#include <map>
#include <string>

namespace corvale {

/// How the desktop session binds Corvale's global shortcuts, as the Shortcuts page tells the user.
/// A plain value.
struct DesktopShortcutBinding {
    enum class Method {
        /// Corvale grabs the recorded keys itself (an X11 session).
        keyGrabs,
        /// The desktop's global-shortcuts portal binds them, taking the recorded keys as its
        /// preference; the desktop may bind others, or none.
        portal,
        /// The desktop lets no application bind shortcuts: the user binds the command
        /// `corvale menu` in the desktop's own settings or configuration.
        desktopSettings,
    };

    Method method = Method::keyGrabs;
    /// With `portal`: the desktop's description of the trigger bound to each action ("Meta+Shift+V");
    /// an action it bound no key to is missing.
    std::map<ShortcutAction, std::string> boundTriggers;
    /// With `portal`: whether the portal can show the desktop's own dialog for changing them.
    bool portalCanConfigure = false;
    /// With `desktopSettings`: the desktop is sway, whose configuration line the page can show.
    bool desktopIsSway = false;

    bool operator==(const DesktopShortcutBinding&) const = default;
};

}  // namespace corvale
