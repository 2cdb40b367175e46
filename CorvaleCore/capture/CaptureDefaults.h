#pragma once

#include "CorvaleCore/platform/PasteboardDefaults.h"

#include <chrono>
#include <cstdint>

namespace corvale::CaptureDefaults {

/// Ceiling of the byte budget the monitor asks a capture for (64 MiB).
inline constexpr std::int64_t payloadByteLimit = 67'108'864;
/// Time allowed for one capture by the helper process.
inline constexpr std::chrono::duration<double> timeout{5.0};
/// Memory allowed to the helper process (512 MiB).
inline constexpr std::uint64_t memoryLimit = 536'870'912;
/// Period of the helper process's resource check.
inline constexpr std::int64_t resourceCheckMilliseconds = 25;
/// Allowance for encoding overhead on top of the byte budget when reading the helper's reply.
inline constexpr std::int64_t responseOverheadBytes = 1'048'576;
/// Period of the helper's check that its parent is still there.
inline constexpr std::int64_t helperWatchdogMilliseconds = 100;
/// The monitor's polling period.
inline constexpr std::chrono::duration<double> pollInterval{0.5};
/// Longest wait for the start-up read of the clipboard's origin.
inline constexpr std::chrono::duration<double> ownershipObservationTimeout{6.0};

// A pasteboard must be able to hand over the largest snapshot a capture asks for, with its allowance.
static_assert(payloadByteLimit + responseOverheadBytes <= PasteboardDefaults::largestTransferBytes);

}  // namespace corvale::CaptureDefaults
