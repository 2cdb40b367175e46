#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvale {

/// What the capture helper read. It travels on the helper's standard output as a binary property
/// list whose root dictionary has "changeCount" and, each only when present, "origin", "item" and
/// "rejection".
struct ClipboardReadResult {
    /// The request's change count, echoed.
    std::int64_t changeCount = 0;
    /// The text of the clipboard's origin marker, when it has one.
    std::optional<std::string> origin;
    /// The snapshot; absent for origin-only requests and for refused or empty reads.
    std::optional<ClipboardItem> item;
    /// The localised message of a read refused for its size.
    std::optional<std::string> rejection;

    [[nodiscard]] Result<Bytes> encodePropertyList() const;

    /// The result in `bytes`; fails for anything that is not a complete, well-typed result,
    /// including no bytes at all.
    [[nodiscard]] static Result<ClipboardReadResult> decodePropertyList(ByteView bytes);

    bool operator==(const ClipboardReadResult&) const = default;
};

}  // namespace corvale
