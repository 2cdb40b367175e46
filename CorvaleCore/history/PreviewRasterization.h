#pragma once

#include "CorvaleCore/history/PreviewBitmap.h"

#include <optional>

namespace corvale {

/// The picture made of `bitmap`: reduced (never enlarged) so that its longest side is at most
/// `PreviewDefaults::maximumPixelSide` pixels, each side truncated to whole pixels and at least one,
/// every target pixel the area average of the source pixels it covers; shown at the size that fits
/// `PreviewDefaults::displaySize`, so small pictures are shown enlarged. Nothing for a bitmap whose
/// sizes and pixels do not agree. A pure function, usable from any thread.
[[nodiscard]] std::optional<HistoryPreview> rasterizedPreview(const PreviewBitmap& bitmap);

}  // namespace corvale
