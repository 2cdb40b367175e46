#pragma once

#include <cstdint>

namespace corvale::testing {

/// The resident memory of this process in bytes, after handing free heap pages back to the system,
/// so that what counts is what the process holds rather than what the allocator keeps for later.
[[nodiscard]] std::int64_t residentBytesHeld();

}  // namespace corvale::testing
