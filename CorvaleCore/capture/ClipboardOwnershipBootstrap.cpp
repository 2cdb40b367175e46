#include "CorvaleCore/capture/ClipboardOwnershipBootstrap.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"

#include <future>

namespace corvale::ClipboardOwnershipBootstrap {

ClipboardOwnershipObservation read(std::string_view pasteboardName) {
    return read(pasteboardName, ClipboardCaptureProcess::make(),
                Duration(CaptureDefaults::ownershipObservationTimeout));
}

ClipboardOwnershipObservation read(std::string_view pasteboardName, const std::shared_ptr<ClipboardReading>& reader,
                                   Duration timeout) {
    const auto pasteboard = openPasteboard(pasteboardName);
    if (!pasteboard) return {};
    const std::int64_t changeCount = (*pasteboard)->changeCount();

    // Shared with the completion, which may still arrive after this call gave up waiting.
    auto answer = std::make_shared<std::promise<Result<ClipboardReadResult>>>();
    auto answered = answer->get_future();
    reader->read(ClipboardReadRequest::make((*pasteboard)->name(), changeCount, false, 0, true),
                 [answer](Result<ClipboardReadResult> result) { answer->set_value(std::move(result)); });

    if (answered.wait_for(timeout) != std::future_status::ready) {
        reader->cancel();
        return {};
    }
    const auto result = answered.get();
    if (!result || result->changeCount != changeCount || (*pasteboard)->changeCount() != changeCount) return {};
    return {result->origin, true};
}

}  // namespace corvale::ClipboardOwnershipBootstrap
