#pragma once

#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"

#include <memory>

namespace corvale {

/// The workspace of the desktop session: the X display named by $DISPLAY, with the application
/// identities of the XDG desktop entries; in a Wayland session whose clipboard is Wayland's, a
/// `WaylandSessionWorkspace` over that X display, if any. Its notifications are delivered on `mainQueue`, which must
/// outlive it; every other call is made on the main thread. A queue of its own follows the display
/// and /proc; queries answer from what it last saw, without asking either or waiting. Opening
/// connects and takes the first look on the calling thread, so the first answers are already those
/// of the desktop. `applications` supplies the desktop entries, so that a program that also lists
/// them scans the folders once; the workspace makes its own when not given. Fails when the X display
/// of an X11 session cannot be reached.
[[nodiscard]] Result<std::shared_ptr<Workspace>> openWorkspace(
    MainQueue& mainQueue, std::shared_ptr<DesktopEntryCatalog> applications = nullptr);

}  // namespace corvale
