#pragma once

#include "CorvaleCore/runtime/Localization.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvale::testing {

/// The English text registered under `key` in `table`, filled with `arguments`; a text that names
/// the missing key or the malformed pattern otherwise, so that a comparison with it fails visibly.
[[nodiscard]] std::string englishText(std::string_view table, std::string_view key,
                                      const std::vector<TextArgument>& arguments = {});

}  // namespace corvale::testing
