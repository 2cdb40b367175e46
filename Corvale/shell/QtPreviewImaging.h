#pragma once

#include "CorvaleCore/history/PreviewImaging.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace corvale {

/// The desktop's imaging for the entries' pictures, with Qt: images are decoded by QImageReader at
/// the thumbnail's size (orientation applied), and a file's icon is its MIME type's icon from the
/// freedesktop icon themes, read from the theme folders as an image file. QIcon is not used: its
/// theme cache belongs to the main thread, and these calls run on the preview queue.
///
/// Made on the main thread (it notes the icon themes there); its calls then run on the preview
/// queue, one at a time.
class QtPreviewImaging final : public PreviewImaging {
public:
    /// Looks for icons in the desktop's icon themes and their usual fallbacks.
    [[nodiscard]] static std::shared_ptr<QtPreviewImaging> make();
    /// Looks for icons in the theme folders `themeFolders` (each "<search path>/<theme>"), in order.
    explicit QtPreviewImaging(std::vector<std::filesystem::path> themeFolders);

    [[nodiscard]] std::optional<PreviewBitmap> fileIcon(const std::filesystem::path& path, double side) override;
    [[nodiscard]] std::optional<PreviewBitmap> thumbnail(ByteView data, int maximumPixelSide) override;
    [[nodiscard]] std::optional<PreviewBitmap> thumbnail(const std::filesystem::path& path,
                                                         int maximumPixelSide) override;

private:
    std::vector<std::filesystem::path> themeFolders_;
};

}  // namespace corvale
