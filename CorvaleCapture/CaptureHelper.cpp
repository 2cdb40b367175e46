#include "CorvaleCapture/CaptureHelper.h"

#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/capture/ClipboardReadRequest.h"
#include "CorvaleCore/capture/ClipboardReadResult.h"
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"

#include <unistd.h>

#include <cerrno>

namespace corvale {

namespace {

bool writeAll(int descriptor, ByteView bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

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
        result.item = ClipboardMonitor::capture(clipboard, request->includeSensitive, request->byteLimit,
                                                [&](const std::string& message) { result.rejection = message; });
    }
    if (clipboard.changeCount() != request->changeCount) return CaptureHelperStatus::clipboardChanged;

    const auto encoded = result.encodePropertyList();
    if (!encoded || !writeAll(outputDescriptor, *encoded)) return CaptureHelperStatus::invalidRequest;
    return CaptureHelperStatus::success;
}

}  // namespace corvale
