#pragma once

#include "CorvaleCore/model/ClipboardItem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvale {

/// Where the clipboard's captures go: what the capture side needs of the history. Main thread.
class HistoryCaptureSink {
public:
    virtual ~HistoryCaptureSink() = default;

    /// Accepts `item` for keeping; false when the history cannot take it now (the reason is shown as
    /// a capture problem).
    virtual bool append(const ClipboardItem& item) = 0;

    /// Shows a capture problem.
    virtual void reportCaptureFailure(const std::string& message) = 0;

    /// The clipboard changed to contents whose origin token is `activeToken` (nothing when they carry
    /// none), at `changeCount`.
    virtual void clipboardDidChange(std::optional<std::string> activeToken,
                                    std::optional<std::int64_t> changeCount) = 0;
};

}  // namespace corvale
