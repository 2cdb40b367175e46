#pragma once

#include <string_view>

namespace corvale {

/// Whether the UTF-8 `text` contains `query` as the user reads text: in the collation of the user's
/// locale at primary strength, so neither case nor accents matter ("Café" contains "cafe"). An
/// empty query is contained nowhere. Safe to call from any thread (each thread keeps its own collator).
[[nodiscard]] bool localizedStandardContains(std::string_view text, std::string_view query);

}  // namespace corvale
