#pragma once

#include "CorvaleCore/history/PreviewBitmap.h"
#include "CorvaleCore/runtime/Bytes.h"

#include <filesystem>
#include <optional>

namespace corvale {

/// What the preview cache needs of the desktop's imaging: an image decoder and the file-icon service.
/// The application implements it with its toolkit; the core never decodes an image itself.
///
/// Called only on the preview cache's worker queue, one call at a time, so an implementation needs no
/// locking of its own; none of the calls may touch the user interface.
class PreviewImaging {
public:
    virtual ~PreviewImaging() = default;

    /// The desktop's icon for the file at `path` (its type's icon when the file has none of its own),
    /// drawn for a square of `side` × `side` points; nothing when there is no icon.
    [[nodiscard]] virtual std::optional<PreviewBitmap> fileIcon(const std::filesystem::path& path, double side) = 0;

    /// A thumbnail of the first image in `data`, with the image's orientation applied and its longest
    /// side at most `maximumPixelSide`, decoded at that size rather than whole, and not kept after the
    /// call; nothing when the data cannot be decoded.
    [[nodiscard]] virtual std::optional<PreviewBitmap> thumbnail(ByteView data, int maximumPixelSide) = 0;

    /// The same for the image in the file at `path`.
    [[nodiscard]] virtual std::optional<PreviewBitmap> thumbnail(const std::filesystem::path& path,
                                                                 int maximumPixelSide) = 0;
};

}  // namespace corvale
