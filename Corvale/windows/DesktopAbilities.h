#pragma once

namespace corvale {

/// What the desktop session lets Corvale do, where the preferences pages must tell the user that
/// something cannot work here. Learned once, from the platform services opened at start; a plain
/// value.
struct DesktopAbilities {
    /// Whether the desktop tells which application is in front; without it, rules that ignore an
    /// application while it is in front cannot apply.
    bool tellsFrontApplication = true;

    bool operator==(const DesktopAbilities&) const = default;
};

}  // namespace corvale
