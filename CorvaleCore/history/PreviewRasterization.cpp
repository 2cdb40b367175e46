#include "CorvaleCore/history/PreviewRasterization.h"

#include "CorvaleCore/history/PreviewDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace corvale {

namespace {

/// How much of source pixel `index` goes into one target pixel along one axis.
struct Contribution {
    int index;
    double weight;
};

/// For every target pixel along an axis of `sourceLength` pixels reduced to `targetLength`, the source
/// pixels it covers, each weighted by the share of the target pixel it fills.
std::vector<std::vector<Contribution>> contributions(int sourceLength, int targetLength) {
    const double scale = static_cast<double>(sourceLength) / targetLength;
    std::vector<std::vector<Contribution>> result(static_cast<std::size_t>(targetLength));
    for (int target = 0; target < targetLength; ++target) {
        const double begin = target * scale;
        const double end = std::min((target + 1) * scale, static_cast<double>(sourceLength));
        for (int source = static_cast<int>(begin); source < sourceLength && source < end; ++source) {
            const double covered = std::min(end, source + 1.0) - std::max(begin, static_cast<double>(source));
            if (covered > 0) result[static_cast<std::size_t>(target)].push_back({source, covered / scale});
        }
    }
    return result;
}

/// `source` drawn into `width` × `height` pixels by area averaging; premultiplied colours average
/// correctly, so transparent pixels do not darken their neighbours.
PreviewBitmap reduced(const PreviewBitmap& source, int width, int height) {
    constexpr int channels = PreviewDefaults::bytesPerPixel;
    PreviewBitmap target{width, height, Bytes(static_cast<std::size_t>(width) * height * channels)};
    const auto columns = contributions(source.width, width);
    const auto rows = contributions(source.height, height);
    const auto sourceRow = static_cast<std::size_t>(source.width) * channels;
    std::uint8_t* out = target.pixels.data();
    for (const auto& row : rows) {
        for (const auto& column : columns) {
            double sums[channels] = {};
            for (const Contribution& y : row) {
                const std::uint8_t* line = source.pixels.data() + static_cast<std::size_t>(y.index) * sourceRow;
                for (const Contribution& x : column) {
                    const std::uint8_t* pixel = line + static_cast<std::size_t>(x.index) * channels;
                    const double weight = y.weight * x.weight;
                    for (int channel = 0; channel < channels; ++channel)
                        sums[channel] += pixel[channel] * weight;
                }
            }
            for (int channel = 0; channel < channels; ++channel)
                *out++ = static_cast<std::uint8_t>(std::clamp(std::lround(sums[channel]), 0L, 255L));
        }
    }
    return target;
}

}  // namespace

std::optional<HistoryPreview> rasterizedPreview(const PreviewBitmap& bitmap) {
    if (!bitmap.isValid()) return std::nullopt;
    const double scale =
        std::min(static_cast<double>(PreviewDefaults::maximumPixelSide) / std::max(bitmap.width, bitmap.height), 1.0);
    const int width = std::max(1, static_cast<int>(bitmap.width * scale));
    const int height = std::max(1, static_cast<int>(bitmap.height * scale));
    const double display =
        std::min(PreviewDefaults::displaySize.height / height, PreviewDefaults::displaySize.width / width);
    PreviewBitmap pixels = width == bitmap.width && height == bitmap.height ? bitmap : reduced(bitmap, width, height);
    return HistoryPreview{std::move(pixels), PreviewSize{width * display, height * display}};
}

}  // namespace corvale
