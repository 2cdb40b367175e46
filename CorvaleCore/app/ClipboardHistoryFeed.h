#pragma once

#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/HistoryCaptureSink.h"

#include <memory>

namespace corvale {

/// Feeds what the clipboard monitor finds into the history, as the running application does: the
/// origin of every change the monitor learns (so the history knows what the clipboard holds), every
/// capture problem, and every new content worth keeping. The monitor holds `sink` weakly: once the
/// history is gone, its findings go nowhere. Main thread, where the monitor calls.
void feedHistory(ClipboardMonitor& monitor, std::weak_ptr<HistoryCaptureSink> sink);

}  // namespace corvale
