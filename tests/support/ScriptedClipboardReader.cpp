/*
 * Queues each read with its completion until the test answers it or a cancellation does. The mutex
 * guards the queue, the request log and the counter, but completions are called after it is
 * released, so they may call back into the reader. Answers go to waiting reads in order of
 * arrival.
 */
#include "tests/support/ScriptedClipboardReader.h"

#include "CorvaleCore/capture/CaptureError.h"
#include "CorvaleCore/capture/ClipboardCapture.h"

#include <stdexcept>

namespace corvale::testing {

void ScriptedClipboardReader::read(ClipboardReadRequest request, Completion completion) {
    std::lock_guard lock(mutex_);
    // Copied for the log before the request is moved into the queue; `requests_` keeps it after
    // the answer.
    requests_.push_back(request);
    waiting_.push_back({std::move(request), std::move(completion)});
}

void ScriptedClipboardReader::cancel() {
    std::deque<Waiting> cancelled;
    {
        std::lock_guard lock(mutex_);
        ++cancellations_;
        // Empties the queue under the lock, so no read can be answered a second time by `answer`.
        if (answersCancellation_) cancelled.swap(waiting_);
    }
    for (Waiting& read : cancelled)
        read.completion(fail(corvaleError(ErrorDomain::capture, "cancelled")));
}

std::vector<ClipboardReadRequest> ScriptedClipboardReader::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t ScriptedClipboardReader::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

int ScriptedClipboardReader::cancellations() const {
    std::lock_guard lock(mutex_);
    return cancellations_;
}

ScriptedClipboardReader::Waiting ScriptedClipboardReader::takeOldest() {
    std::lock_guard lock(mutex_);
    // An answer with no read to receive it is an error in the test's own order of steps.
    if (waiting_.empty()) throw std::logic_error("no read waits for an answer");
    Waiting oldest = std::move(waiting_.front());
    waiting_.pop_front();
    return oldest;
}

void ScriptedClipboardReader::answer(Result<ClipboardReadResult> result) { takeOldest().completion(std::move(result)); }

void ScriptedClipboardReader::answerFrom(Pasteboard& pasteboard) {
    Waiting oldest = takeOldest();
    oldest.completion(readLikeTheHelper(pasteboard, oldest.request));
}

ClipboardReadResult readLikeTheHelper(Pasteboard& pasteboard, const ClipboardReadRequest& request) {
    ClipboardReadResult result;
    // Echoes the count from the request instead of asking the pasteboard for its current one.
    result.changeCount = request.changeCount;
    result.origin = pasteboard.stringForType(ClipboardItem::originPasteboardType);
    if (!request.originOnly) {
        // When a rejection is reported, its message is stored in the result next to whatever the
        // capture returned.
        result.item = captureClipboard(pasteboard, request.includeSensitive, request.byteLimit,
                                       [&](const std::string& message) { result.rejection = message; });
    }
    return result;
}

}  // namespace corvale::testing
