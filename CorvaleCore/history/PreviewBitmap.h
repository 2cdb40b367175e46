#pragma once

#include "CorvaleCore/runtime/Bytes.h"

namespace corvale {

/// A size in points (device-independent pixels).
struct PreviewSize {
    double width = 0;
    double height = 0;

    bool operator==(const PreviewSize&) const = default;
};

/// Pixels in memory: `width` × `height`, rows top to bottom without padding, 4 bytes per pixel in the
/// order red, green, blue, alpha, with the colours premultiplied by alpha. A plain value.
struct PreviewBitmap {
    int width = 0;
    int height = 0;
    /// `width` × `height` × 4 bytes.
    Bytes pixels;

    /// Whether the sizes are positive and `pixels` holds exactly the bytes they call for.
    [[nodiscard]] bool isValid() const {
        return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height * 4;
    }

    bool operator==(const PreviewBitmap&) const = default;
};

/// The small picture of a history entry: its pixels, at most 160 on the longest side, and the size
/// at which it is shown, which always fits 80 × 48 points.
struct HistoryPreview {
    PreviewBitmap bitmap;
    PreviewSize displaySize;

    bool operator==(const HistoryPreview&) const = default;
};

}  // namespace corvale
