#pragma once

#include <string>
#include <string_view>

namespace corvale::testing {

/// The English text registered for `key` in the table `table` (the text every lookup gives when no
/// catalogue translates it, as in the tests); a text naming the missing key when there is none.
std::string englishText(std::string_view table, std::string_view key);

}  // namespace corvale::testing
