#pragma once

#include "CorvaleCore/platform/Pasteboard.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvale::testing {

/// Writes `items` to `pasteboard` and waits for the write to end, on whichever thread it ends: the
/// change count of the write, or nothing when it failed or did not end within `limit` (which only
/// keeps a broken run from hanging).
[[nodiscard]] std::optional<std::int64_t> writeAndWait(
    Pasteboard& pasteboard, std::vector<NewPasteboardItem> items,
    std::chrono::steady_clock::duration limit = std::chrono::seconds(20));

/// `writeAndWait` of one item holding `text` as UTF-8 text.
[[nodiscard]] std::optional<std::int64_t> writeTextAndWait(Pasteboard& pasteboard, std::string_view text);

}  // namespace corvale::testing
