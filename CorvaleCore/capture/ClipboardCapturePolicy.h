#pragma once

#include "CorvaleCore/capture/ApplicationActivity.h"
#include "CorvaleCore/capture/CapturePauseReason.h"

#include <optional>
#include <vector>

namespace corvale {

/// Which ignored-application rule, if any, pauses capture. Pure functions, usable from any thread.
namespace ClipboardCapturePolicy {

/// The first rule, in list order, that applies to `activity`: a `foreground` rule when its
/// application is in front, a `running` rule when its application runs (in front or not).
/// Identifiers are compared without regard to case. Nothing when no rule applies.
[[nodiscard]] std::optional<CapturePauseReason> pauseReason(const std::vector<IgnoredApplication>& rules,
                                                            const ApplicationActivity& activity);

}  // namespace ClipboardCapturePolicy

}  // namespace corvale
