#pragma once

namespace corvale {

/// What the desktop session and this build let Corvale do, where the preferences pages must tell
/// the user that something cannot work here. Learned once, from the platform services opened at
/// start; a plain value.
struct DesktopAbilities {
    /// Whether the desktop tells which application is in front; without it, rules that ignore an
    /// application while it is in front cannot apply.
    bool tellsFrontApplication = true;

    /// How the paste keystroke is typed.
    enum class Keystrokes {
        /// Through the X display's test extension (XTest).
        x11TestExtension,
        /// Through the Wayland compositor's virtual keyboard, or KWin's fake input, where the
        /// compositor offers one: without them no application may type, and nothing can be
        /// granted from here.
        waylandVirtualKeyboard,
    };
    Keystrokes keystrokes = Keystrokes::x11TestExtension;

    /// Whether this build looks for newer versions itself: only a build with an update website
    /// does; a distribution's builds are updated by the distribution.
    bool checksForUpdates = true;

    bool operator==(const DesktopAbilities&) const = default;
};

}  // namespace corvale
