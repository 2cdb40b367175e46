/*
 * Opens the X11 workspace behind the platform-neutral interface, passing on the queue by reference
 * and the catalog, which may be null.
 */
#include "CorvaleCore/platform/WorkspaceFactory.h"

#include "CorvaleCore/platform/x11/X11Workspace.h"

namespace corvale {

Result<std::shared_ptr<Workspace>> openWorkspace(MainQueue& mainQueue,
                                                 std::shared_ptr<DesktopEntryCatalog> applications) {
    return openX11Workspace(mainQueue, std::move(applications));
}

}  // namespace corvale
