#include "CorvaleCore/platform/WorkspaceFactory.h"

#include "CorvaleCore/platform/x11/X11Workspace.h"

namespace corvale {

Result<std::shared_ptr<Workspace>> openWorkspace(MainQueue& mainQueue) { return openX11Workspace(mainQueue); }

}  // namespace corvale
