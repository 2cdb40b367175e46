#pragma once

#include "CorvaleCore/capture/CapturePauseReason.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// The state of the whole application in one small value: the badge the status item draws over its
/// icon, the one-line description it uses as tool tip and accessibility label, and whether capture is
/// paused. A pure function of its inputs, made afresh on every refresh; a plain value, usable from
/// any thread.
struct ApplicationHealth {
    /// What the status item draws over its icon.
    enum class Badge {
        none,                // everything works
        permissionRequired,  // immediate paste is on but keystrokes may not be posted; copying works
        attention,           // the history storage, the login item, a global shortcut or the clipboard has a problem
    };

    /// What the health is computed from.
    struct Inputs {
        bool immediatePasteEnabled = false;
        bool pasteGranted = false;
        /// The permission was granted in the system but this process still lacks it.
        bool restartSuggested = false;
        bool historyHasIssue = false;
        bool loginNeedsAttention = false;
        bool shortcutNeedsAttention = false;
        /// The desktop lets no application watch its clipboard (a Wayland compositor without
        /// data-control): only copies made in X11 windows reach the history.
        bool clipboardSeesOnlyX11Windows = false;
        std::optional<CapturePauseReason> capturePauseReason = std::nullopt;

        bool operator==(const Inputs&) const = default;
    };

    /// The health of `inputs`. A problem that needs the user outranks a clipboard that sees only X11
    /// windows, which outranks a missing paste permission, which outranks the normal state; a pause adds its reason to
    /// the description and never changes the badge.
    explicit ApplicationHealth(const Inputs& inputs);

    Badge badge = Badge::none;
    std::string description;
    bool isCapturePaused = false;

    bool operator==(const ApplicationHealth&) const = default;
};

/// The formatted texts of `ApplicationHealth`.
namespace ApplicationHealthIntl {

/// The description while capture is paused: the pause reason, then the description the health would
/// have without the pause.
[[nodiscard]] std::string paused(std::string_view reason, std::string_view health);

}  // namespace ApplicationHealthIntl

}  // namespace corvale
