#pragma once

#include "CorvaleCore/runtime/MainQueue.h"

namespace corvale::PasteDefaults {

/// Number of destination checks of one paste.
inline constexpr int destinationAttempts = 40;
/// Delay before the first destination check and between checks; with `destinationAttempts`, a
/// paste waits about 2 s for its target at most.
inline constexpr Duration destinationRetryInterval{0.05};
/// Lifetime of a restore request (`RestoreRequestGate`).
inline constexpr Duration restoreRequestTimeout{3.0};

}  // namespace corvale::PasteDefaults
