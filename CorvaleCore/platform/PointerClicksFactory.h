#pragma once

#include "CorvaleCore/platform/PointerClicks.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"

#include <memory>

namespace corvale {

/// The mouse clicks of the desktop session: raw button events of the X display named by $DISPLAY
/// (the X input extension, version 2.2 or later), read on a connection and a queue of their own
/// so that the main thread never waits for the display. Clicks are delivered on `mainQueue`, which
/// must outlive the returned object; dropping the object ends every delivery. Fails when the display
/// cannot be reached or lacks the extension.
[[nodiscard]] Result<std::shared_ptr<PointerClicks>> openPointerClicks(MainQueue& mainQueue);

}  // namespace corvale
