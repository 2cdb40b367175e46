#pragma once

#include "CorvaleCore/capture/ClipboardReading.h"
#include "CorvaleCore/platform/Pasteboard.h"

#include <deque>
#include <mutex>
#include <vector>

namespace corvale::testing {

/// A clipboard reader that holds each read until the test answers it, and records every request
/// and cancellation. Answers may come from any thread, like those of a real reader's own queue.
class ScriptedClipboardReader final : public ClipboardReading {
public:
    /// With `answersCancellation` false, `cancel()` is only counted and the waiting reads keep
    /// waiting, as when a reader's answer is already on its way.
    explicit ScriptedClipboardReader(bool answersCancellation = true) : answersCancellation_(answersCancellation) {}

    void read(ClipboardReadRequest request, Completion completion) override;
    void cancel() override;

    /// Every request received, in order.
    [[nodiscard]] std::vector<ClipboardReadRequest> requests() const;
    /// How many reads wait for their answer.
    [[nodiscard]] std::size_t waitingCount() const;
    [[nodiscard]] int cancellations() const;

    /// Completes the oldest waiting read with `result`.
    void answer(Result<ClipboardReadResult> result);

    /// Completes the oldest waiting read the way the capture helper would, from `pasteboard` as it is
    /// now.
    void answerFrom(Pasteboard& pasteboard);

private:
    struct Waiting {
        ClipboardReadRequest request;
        Completion completion;
    };

    Waiting takeOldest();

    const bool answersCancellation_;
    mutable std::mutex mutex_;
    std::vector<ClipboardReadRequest> requests_;
    std::deque<Waiting> waiting_;
    int cancellations_ = 0;
};

/// What the capture helper answers for `request` on `pasteboard` as it is now: the origin token and,
/// unless only the origin was asked for, the snapshot under the request's limits.
[[nodiscard]] ClipboardReadResult readLikeTheHelper(Pasteboard& pasteboard, const ClipboardReadRequest& request);

}  // namespace corvale::testing
