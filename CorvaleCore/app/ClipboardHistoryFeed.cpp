#include "CorvaleCore/app/ClipboardHistoryFeed.h"

#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale {

void feedHistory(ClipboardMonitor& monitor, std::weak_ptr<HistoryCaptureSink> sink) {
    monitor.setOnClipboardChange(
        weakCallback(sink, [](HistoryCaptureSink& history, const std::optional<std::string>& origin,
                              std::int64_t changeCount) { history.clipboardDidChange(origin, changeCount); }));
    monitor.setOnCaptureFailure(weakCallback(
        sink, [](HistoryCaptureSink& history, const std::string& message) { history.reportCaptureFailure(message); }));
    monitor.setOnNewContent(
        weakCallback(sink, [](HistoryCaptureSink& history, const std::optional<ClipboardItem>& item) {
            if (item) history.append(*item);
        }));
}

}  // namespace corvale
