#pragma once

#include "CorvaleCore/runtime/Localization.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvale::testing {

/// The English text registered for `key` in the table `table` (the text every lookup gives when no
/// catalogue translates it, as in the tests); a text naming the missing key when there is none.
std::string englishText(std::string_view table, std::string_view key);

/// The English text of `key` in `table` with `arguments` filled in.
std::string englishText(std::string_view table, std::string_view key, const std::vector<TextArgument>& arguments);

}  // namespace corvale::testing
