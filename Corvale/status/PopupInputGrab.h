#pragma once

class QMenu;

namespace corvale {

/// How often a menu asks again for the keyboard and the pointer, in milliseconds.
namespace PopupInputGrabDefaults {
inline constexpr int retryInterval = 25;
}

/// Makes sure that `menu`, once shown, holds the keyboard and the pointer. A menu opened by a global
/// shortcut cannot take the keyboard while the shortcut's keys are held: the press keeps it with the
/// client that grabbed the shortcut until the keys are let go, and Qt gives up after one attempt,
/// which leaves a menu that neither the arrow keys nor a click elsewhere reach. So it asks again
/// every `PopupInputGrabDefaults::retryInterval` until it has both or the menu hides; the X server
/// gives both back when the menu's window goes. Main thread only; the retries belong to the menu.
void holdInputWhileShown(QMenu& menu);

}  // namespace corvale
