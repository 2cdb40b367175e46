#include "CorvaleCore/capture/ClipboardOwnershipBootstrap.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"

#include <future>

namespace corvale::ClipboardOwnershipBootstrap {

namespace {

ClipboardReadRequest originRequest(const Pasteboard& pasteboard, std::int64_t changeCount) {
    return ClipboardReadRequest::make(pasteboard.name(), changeCount, false, 0, true);
}

/// What an answer says of the contents that were on the clipboard when the read began: nothing
/// unless it is an answer for them and they are still there.
ClipboardOwnershipObservation observation(const Result<ClipboardReadResult>& result, Pasteboard& pasteboard,
                                          std::int64_t changeCount) {
    if (!result || result->changeCount != changeCount || pasteboard.changeCount() != changeCount) return {};
    return {result->origin, true};
}

/// One asynchronous read: whichever of the answer and the time-out comes first completes it. Used on
/// the main thread only.
struct PendingRead {
    std::shared_ptr<Pasteboard> pasteboard;
    std::int64_t changeCount = 0;
    /// Kept alive until the read is over: nothing else may own it.
    std::shared_ptr<ClipboardReading> reader;
    Completion completion;

    /// The completion, taken once; nothing for the loser of the race.
    Completion take() {
        reader.reset();
        return std::exchange(completion, nullptr);
    }
};

}  // namespace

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
    reader->read(originRequest(**pasteboard, changeCount),
                 [answer](Result<ClipboardReadResult> result) { answer->set_value(std::move(result)); });

    if (answered.wait_for(timeout) != std::future_status::ready) {
        reader->cancel();
        return {};
    }
    return observation(answered.get(), **pasteboard, changeCount);
}

void read(std::string_view pasteboardName, const std::shared_ptr<MainQueue>& mainQueue, Completion completion) {
    read(pasteboardName, ClipboardCaptureProcess::make(), Duration(CaptureDefaults::ownershipObservationTimeout),
         mainQueue, std::move(completion));
}

void read(std::string_view pasteboardName, const std::shared_ptr<ClipboardReading>& reader, Duration timeout,
          const std::shared_ptr<MainQueue>& mainQueue, Completion completion) {
    auto pasteboard = openPasteboard(pasteboardName);
    if (!pasteboard) {
        mainQueue->post([completion = std::move(completion)] { completion({}); });
        return;
    }
    auto pending = std::make_shared<PendingRead>();
    pending->pasteboard = *std::move(pasteboard);
    pending->changeCount = pending->pasteboard->changeCount();
    pending->reader = reader;
    pending->completion = std::move(completion);

    mainQueue->postAfter(timeout, [pending, reader = std::weak_ptr(reader)] {
        const Completion completion = pending->take();
        if (!completion) return;
        if (const auto running = reader.lock()) running->cancel();
        completion({});
    });
    reader->read(originRequest(*pending->pasteboard, pending->changeCount),
                 [pending, mainQueue](Result<ClipboardReadResult> result) {
                     mainQueue->post([pending, result = std::move(result)] {
                         const Completion completion = pending->take();
                         if (completion) completion(observation(result, *pending->pasteboard, pending->changeCount));
                     });
                 });
}

}  // namespace corvale::ClipboardOwnershipBootstrap
