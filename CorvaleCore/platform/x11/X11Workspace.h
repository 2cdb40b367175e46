#pragma once

#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"

#include <memory>
#include <string_view>

namespace corvale {

/// The error domain of a workspace that cannot be opened.
inline constexpr std::string_view kWorkspaceErrorDomain = "Corvale.Workspace";

/// Opens the workspace of the X display named by $DISPLAY, the one the application and the clipboard
/// monitor use. The workspace follows the EWMH properties a window manager keeps on the root window
/// (`_NET_ACTIVE_WINDOW`, `_NET_CLIENT_LIST`) and, without a window manager, the input focus and the
/// mapped top-level windows; it adds the processes of desktop-entry programs from /proc, so that an
/// application without a window counts as running. It watches the display on a thread and a
/// connection of its own and delivers its notifications on `mainQueue`, which must outlive it;
/// everything else is called on the main thread. Destroying it stops the thread.
/// `catalog` supplies the desktop entries (the XDG data folders when not given). Fails when the
/// display cannot be reached.
[[nodiscard]] Result<std::shared_ptr<Workspace>> openX11Workspace(
    MainQueue& mainQueue, std::shared_ptr<DesktopEntryCatalog> catalog = nullptr);

}  // namespace corvale
