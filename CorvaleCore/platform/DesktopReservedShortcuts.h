#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"

#include <vector>

namespace corvale {

/// The key combinations that Linux desktops keep for themselves, in the numbering of stored
/// shortcuts: those that the X server acts on before any client sees them (switching to a virtual
/// terminal, ending the server), and the common defaults of GNOME, KDE Plasma, Xfce, Cinnamon and
/// MATE for switching windows and workspaces, window menus, the run dialog, tiling, switching the
/// input source, locking the screen and logging out. A desktop whose window manager grabs one of them
/// refuses it anyway; the list also covers the desktops that read keys without grabbing them. Any
/// thread.
[[nodiscard]] const std::vector<KeyCombination>& desktopReservedCombinations();

}  // namespace corvale
