#pragma once

#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"

#include <memory>

namespace corvale {

/// The workspace of the desktop the application runs on (the X display named by $DISPLAY). It
/// delivers its notifications on `mainQueue`, which must outlive it. Fails when the desktop cannot be
/// reached.
[[nodiscard]] Result<std::shared_ptr<Workspace>> openWorkspace(MainQueue& mainQueue);

}  // namespace corvale
