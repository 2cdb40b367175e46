#pragma once

#include "CorvaleCore/history/PreviewBitmap.h"

#include <cstddef>

namespace corvale::PreviewDefaults {

/// Most pictures in the preview cache.
inline constexpr std::size_t cacheCountLimit = 100;
/// Total cost of the preview cache (8 MiB); with every picture charged `maximumImageCost`, at most 81
/// pictures fit, so this limit binds before the count.
inline constexpr std::size_t cacheCostLimit = 8'388'608;
/// Side of the square asked of a file's system icon, in points.
inline constexpr double finderIconSide = 96.0;
/// Longest side of a picture in pixels; also the decoder's thumbnail size limit.
inline constexpr int maximumPixelSide = 160;
/// The box, in points, into which a picture's display size is fitted.
inline constexpr PreviewSize displaySize{80.0, 48.0};
/// The bitmap of a picture: 8 bits per component, 4 bytes per pixel.
inline constexpr int bitsPerComponent = 8;
inline constexpr int bytesPerPixel = 4;
/// Cost charged for every cached picture: the largest one, 160 × 160 × 4 bytes.
inline constexpr std::size_t maximumImageCost = 102'400;

static_assert(maximumImageCost == static_cast<std::size_t>(maximumPixelSide) * maximumPixelSide * bytesPerPixel);

}  // namespace corvale::PreviewDefaults
