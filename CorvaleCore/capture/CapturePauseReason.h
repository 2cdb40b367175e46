#pragma once

#include "CorvaleCore/capture/IgnoredApplication.h"

#include <string>
#include <string_view>

namespace corvale {

/// Why capture is paused: the ignored-application rule that applies. A plain value, usable from any
/// thread.
struct CapturePauseReason {
    IgnoredApplication application;

    /// The user-facing explanation, chosen by the rule's condition and naming the application.
    [[nodiscard]] std::string message() const;

    bool operator==(const CapturePauseReason&) const = default;
};

/// The texts of `CapturePauseReason::message`.
namespace CapturePauseReasonIntl {

/// Capture is paused because `application` (a display name) is running.
[[nodiscard]] std::string running(std::string_view application);

/// Capture is paused because `application` (a display name) is in front.
[[nodiscard]] std::string foreground(std::string_view application);

}  // namespace CapturePauseReasonIntl

}  // namespace corvale
