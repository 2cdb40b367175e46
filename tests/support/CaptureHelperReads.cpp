/*
 * Makes the asynchronous read of the capture helper a blocking call for tests, and reduces a
 * clipboard item to plain nested lists that can be compared.
 */
#include "tests/support/CaptureHelperReads.h"

#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"

#include <future>

namespace corvale::testing {

Result<ClipboardReadResult> readClipboardThroughHelper(bool includeSensitive, std::int64_t byteLimit, bool originOnly) {
    auto clipboard = openPasteboard("CLIPBOARD");
    if (!clipboard) return fail(clipboard.error());
    const auto request =
        ClipboardReadRequest::make("CLIPBOARD", (*clipboard)->changeCount(), includeSensitive, byteLimit, originOnly);
    auto runner = ClipboardCaptureProcess::make();
    std::promise<Result<ClipboardReadResult>> done;
    // The callback may hold the promise by reference because this function stays until the result
    // arrives. It must be called exactly once: a second set_value would throw, and without a call
    // the wait below never ends.
    runner->read(request, [&](Result<ClipboardReadResult> result) { done.set_value(std::move(result)); });
    return done.get_future().get();
}

std::vector<std::vector<ClipboardItem::Representation>> representationsOf(const ClipboardItem& item) {
    std::vector<std::vector<ClipboardItem::Representation>> items;
    for (const auto& content : item.pasteboardItems())
        items.push_back(content.representations);
    return items;
}

}  // namespace corvale::testing
