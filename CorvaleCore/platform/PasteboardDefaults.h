#pragma once

#include <cstdint>

namespace corvale::PasteboardDefaults {

/// The most one representation may hold when a reader gives no smaller limit: above any budget a
/// capture asks for, and small enough that an owner cannot make a reader exhaust its memory.
inline constexpr std::uint64_t largestTransferBytes = 68'157'440;

}  // namespace corvale::PasteboardDefaults
