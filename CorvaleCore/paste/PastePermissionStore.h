#pragma once

#include "CorvaleCore/platform/VirtualKeyboard.h"
#include "CorvaleCore/runtime/Observable.h"

#include <functional>
#include <memory>

namespace corvale {

/// Whether this process may post the paste keystroke, for the preferences window, the menu and the
/// restore controller. On X11 the permission is the XTest extension of the display: a display that
/// has it lets every client post key events, and there is nothing to ask the user for. So the
/// accessibility trust reads as granted exactly when posting is, and a restart is never suggested
/// with the default operations; the injected operations keep the rules testable on their own.
///
/// Belongs to the main thread: every call and every observer runs there. Observers are told only
/// of values that really change.
class PastePermissionStore final {
public:
    using Check = std::function<bool()>;
    using Action = std::function<void()>;

    /// The store with the application's operations: `checkAccess` and `checkAccessibilityTrust` ask
    /// whether `keyboard` can post events (false without a keyboard), `requestAccess` asks the same
    /// (nothing to prompt for), `openSettings` does nothing (no settings pane grants it).
    [[nodiscard]] static std::shared_ptr<PastePermissionStore> make(std::shared_ptr<VirtualKeyboard> keyboard);

    /// The store with the given operations; reads them once at once.
    [[nodiscard]] static std::shared_ptr<PastePermissionStore> make(Check checkAccess, Check requestAccess,
                                                                    Action openSettings, Check checkAccessibilityTrust);

    /// The process may post keyboard events. The store alone assigns it.
    [[nodiscard]] Observable<bool>& isGranted() { return isGranted_; }
    [[nodiscard]] const Observable<bool>& isGranted() const { return isGranted_; }
    /// Posting is refused although the process is trusted: the permission would take effect only
    /// after a restart. The store alone assigns it.
    [[nodiscard]] Observable<bool>& restartSuggested() { return restartSuggested_; }
    [[nodiscard]] const Observable<bool>& restartSuggested() const { return restartSuggested_; }

    /// Reads the permission again.
    void refresh();
    /// The same as `refresh`, for when the user returns from elsewhere.
    void refreshAfterReturning();
    /// Asks for the permission when it is missing, and opens the settings when asking did not help.
    void requestPermissions();

private:
    PastePermissionStore(Check checkAccess, Check requestAccess, Action openSettings, Check checkAccessibilityTrust);

    const Check checkAccess_;
    const Check requestAccess_;
    const Action openSettings_;
    const Check checkAccessibilityTrust_;
    Observable<bool> isGranted_{false};
    Observable<bool> restartSuggested_{false};
};

}  // namespace corvale
