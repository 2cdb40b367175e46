#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <memory>

namespace corvale {

/// The global shortcuts of the desktop session: key grabs on the X display named by $DISPLAY, over a
/// connection of their own that is made, on a runner from `runners`, when the press handler is
/// installed. Answers and presses are delivered on `mainQueue`, which must outlive the returned
/// object.
[[nodiscard]] std::shared_ptr<GlobalShortcuts> openGlobalShortcuts(MainQueue& mainQueue,
                                                                   TaskRunnerFactory runners = serialQueues());

}  // namespace corvale
