#pragma once

#include "CorvaleCore/capture/ClipboardReadRequest.h"
#include "CorvaleCore/capture/ClipboardReadResult.h"
#include "CorvaleCore/runtime/Result.h"

#include <functional>

namespace corvale {

/// Reads the clipboard for one request at a time. The clipboard monitor and the start-up origin
/// read use it; the capture process runner implements it.
class ClipboardReading {
public:
    using Completion = std::function<void(Result<ClipboardReadResult>)>;

    virtual ~ClipboardReading() = default;

    /// Starts a read and returns at once. `completion` is called exactly once, with the result or
    /// the error, on a thread of the reader's choosing.
    virtual void read(ClipboardReadRequest request, Completion completion) = 0;

    /// Ends the running read, if any, which then completes with a cancellation error. Returns at once.
    virtual void cancel() = 0;
};

}  // namespace corvale
