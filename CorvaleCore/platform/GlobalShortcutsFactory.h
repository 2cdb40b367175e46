#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/runtime/MainQueue.h"

#include <memory>

namespace corvale {

/// The global shortcuts of the desktop session: key grabs on the X display named by $DISPLAY, over a
/// connection of their own that is opened when the press handler is installed. Presses are delivered
/// on `mainQueue`, which must outlive the returned object.
[[nodiscard]] std::shared_ptr<GlobalShortcuts> openGlobalShortcuts(MainQueue& mainQueue);

}  // namespace corvale
