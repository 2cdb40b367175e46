/*
 * The clipboard's backend decides the workspace: with any backend but Wayland the X11 workspace is
 * returned alone and its failure reaches the caller, while a Wayland session gets a Wayland
 * workspace laid over the X11 one.
 */
#include "CorvaleCore/platform/WorkspaceFactory.h"

#include "CorvaleCore/platform/ClipboardBackend.h"
#include "CorvaleCore/platform/WaylandSessionWorkspace.h"
#include "CorvaleCore/platform/x11/X11Workspace.h"
#include "CorvaleCore/runtime/AppLogger.h"

namespace corvale {

Result<std::shared_ptr<Workspace>> openWorkspace(MainQueue& mainQueue,
                                                 std::shared_ptr<DesktopEntryCatalog> applications) {
    if (clipboardBackend().backend != ClipboardBackend::wayland)
        return openX11Workspace(mainQueue, std::move(applications));
    // One catalogue for both, so that the desktop entries are scanned once.
    if (!applications) applications = std::make_shared<DesktopEntryCatalog>();
    auto xwayland = openX11Workspace(mainQueue, applications);
    // A missing X display is no failure here: the Wayland workspace is made with null in its
    // place.
    if (!xwayland) AppLogger::core().info("The session has no X display; no X11 applications are known");
    return std::shared_ptr<Workspace>(
        WaylandSessionWorkspace::make(mainQueue, xwayland ? *std::move(xwayland) : nullptr, std::move(applications)));
}

}  // namespace corvale
