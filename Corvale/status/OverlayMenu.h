#pragma once

#include "CorvaleCore/platform/OverlaySurface.h"
#include "CorvaleCore/runtime/MainQueue.h"

#include <Qt>

#include <cstdint>
#include <string_view>

class QMenu;

/// A menu shown on an `OverlaySurface` instead of in a window of its own, for desktops that let no
/// application place its windows or give them the keyboard (Wayland): the same QMenu, drawn off
/// screen at the output's scale, shows over the active output at the pointer (in the middle of the
/// output until the pointer's place is known) and fits on it; the surface's keys and pointer reach
/// the menu as Qt's own events, so that choosing, the keyboard and the look stay those of the menu.
/// It closes as a popup does: on Escape, on a click beside it, and when the overlay loses the
/// keyboard. Main thread only.
namespace corvale::OverlayMenu {

/// Runs `menu` on an overlay until it closes, as `QMenu::exec` does, with the overlay's handlers
/// called through `mainQueue`. False, without showing the menu, where no overlay can be had; the
/// caller then shows it its own way.
[[nodiscard]] bool exec(QMenu& menu, MainQueue& mainQueue);

/// The Qt key of a key press on the overlay: the keys a menu acts on by their keysym, others by
/// the character they type (Qt names letters by their capital); `Qt::Key_unknown` for a key that
/// is neither.
[[nodiscard]] Qt::Key qtKeyOf(std::uint32_t keysym, std::string_view text);

/// Qt's modifiers of the `KeyboardModifier` bits.
[[nodiscard]] Qt::KeyboardModifiers qtModifiersOf(std::uint32_t modifiers);

}  // namespace corvale::OverlayMenu
