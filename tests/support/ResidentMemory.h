#pragma once

#include <cstdint>

namespace corvale::testing {

/// False under AddressSanitizer, whose allocator keeps freed memory in quarantine and pads every
/// block: resident memory then says nothing about what the process holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool residentMemoryIsMeaningful = false;
#else
inline constexpr bool residentMemoryIsMeaningful = true;
#endif

/// The resident memory of this process in bytes, after handing free heap pages back to the system,
/// so that what counts is what the process holds rather than what the allocator keeps for later.
[[nodiscard]] std::int64_t residentBytesHeld();

}  // namespace corvale::testing
