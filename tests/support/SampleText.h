#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvale::testing {

/// Numbered lines of text, `size` bytes in all, each ending in `ending` and a line feed: ASCII by
/// default, text beyond ASCII with for example "\xC3\xA9".
[[nodiscard]] std::string numberedLines(std::size_t size, std::string_view ending = "");

}  // namespace corvale::testing
