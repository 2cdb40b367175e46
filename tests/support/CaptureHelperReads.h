#pragma once

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/ClipboardReadResult.h"
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <vector>

namespace corvale::testing {

/// Reads the clipboard ("CLIPBOARD", at its current count) through the real capture helper, as the
/// clipboard monitor has it read, and waits for the outcome.
[[nodiscard]] Result<ClipboardReadResult> readClipboardThroughHelper(
    bool includeSensitive = false, std::int64_t byteLimit = CaptureDefaults::payloadByteLimit, bool originOnly = false);

/// The representations of each of `item`'s items, in order.
[[nodiscard]] std::vector<std::vector<ClipboardItem::Representation>> representationsOf(const ClipboardItem& item);

}  // namespace corvale::testing
