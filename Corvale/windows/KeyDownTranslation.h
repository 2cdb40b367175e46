#pragma once

#include "CorvaleCore/settings/ShortcutRecorder.h"

#include <optional>

class QKeyEvent;

namespace corvale {

/// The key-down event that the shortcut recorder takes for a Qt key press: the key's position from
/// the native key code the desktop reports (the X11 key code), or, where there is none (offscreen,
/// some Wayland compositors), from the key Qt names on a US layout; the modifiers held (Super as
/// command, Alt as option, Control, Shift); the text the key types without modifiers; and whether
/// it repeats. Nothing for a modifier key pressed on its own, which only starts a combination, and
/// for a key without a position. Main thread only.
[[nodiscard]] std::optional<KeyDownEvent> keyDownEvent(const QKeyEvent& event);

}  // namespace corvale
