#pragma once

#include "CorvaleCore/runtime/Error.h"

#include <string_view>

namespace corvale::ErrorDomain {

/// Failures of the clipboard capture: reads refused, cancelled or over their limits, and requests
/// the capture helper cannot take.
inline constexpr std::string_view capture = "Corvale.Capture";

}  // namespace corvale::ErrorDomain
