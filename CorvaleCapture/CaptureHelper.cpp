/*
 * Turns one encoded request into one encoded reply: the argument is decoded, the pasteboard it
 * names is opened and read, and the result is written as a property list. The change count in the
 * request ties the steps together, because it is compared both before and after the read.
 */
#include "CorvaleCapture/CaptureHelper.h"

#include "CorvaleCore/capture/ClipboardCapture.h"
#include "CorvaleCore/capture/ClipboardReadRequest.h"
#include "CorvaleCore/capture/ClipboardReadResult.h"
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/DescriptorIO.h"

namespace corvale {

int runCaptureHelper(std::span<const std::string_view> arguments, int outputDescriptor) {
    if (arguments.size() != 1) return CaptureHelperStatus::invalidRequest;
    const auto request = ClipboardReadRequest::fromCommandLineArgument(arguments[0]);
    if (!request) return CaptureHelperStatus::invalidRequest;
    const auto pasteboard = openPasteboard(request->name, request->changeCount);
    if (!pasteboard) return CaptureHelperStatus::invalidRequest;

    Pasteboard& clipboard = **pasteboard;
    if (clipboard.changeCount() != request->changeCount) return CaptureHelperStatus::clipboardChanged;

    ClipboardReadResult result;
    result.changeCount = request->changeCount;
    result.origin = clipboard.stringForType(ClipboardItem::originPasteboardType);
    if (!request->originOnly) {
        // A capture that goes over its budget still ends in success: the item stays empty and the
        // message travels in the reply.
        result.item = captureClipboard(clipboard, request->includeSensitive, request->byteLimit,
                                       [&](const std::string& message) { result.rejection = message; });
    }
    // Reading can block while the data is delivered. If the count went from 7 to 8 meanwhile,
    // origin and item may belong to different contents, so both are dropped.
    if (clipboard.changeCount() != request->changeCount) return CaptureHelperStatus::clipboardChanged;

    const auto encoded = result.encodePropertyList();
    if (!encoded || !writeAll(outputDescriptor, *encoded, "write the result"))
        return CaptureHelperStatus::invalidRequest;
    return CaptureHelperStatus::success;
}

}  // namespace corvale
