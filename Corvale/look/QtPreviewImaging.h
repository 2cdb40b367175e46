#pragma once

#include "CorvaleCore/history/PreviewImaging.h"
#include "CorvaleCore/platform/xdg/IconTheme.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvale {

/// The desktop's imaging for the entries' pictures, with Qt: images are decoded by QImageReader at
/// the thumbnail's size (orientation applied), and a file's icon is its MIME type's icon from the
/// freedesktop icon themes, looked up as the icon-theme rules say (each theme's `index.theme`, its
/// folders and the themes it inherits from) and read as an image file. QIcon is not used: its theme
/// cache belongs to the main thread, and these calls run on the preview queue.
///
/// Made on the main thread (it notes the icon themes there, without reading the disk); its calls
/// then run on the preview queue, one at a time. The themes are read at the first file icon.
class QtPreviewImaging final : public PreviewImaging {
public:
    /// Looks for icons in the desktop's icon theme and the usual fallbacks, below Qt's icon-theme
    /// search paths.
    [[nodiscard]] static std::shared_ptr<QtPreviewImaging> make();
    /// Looks for icons in `themes` and the themes they inherit from, in that order, below
    /// `searchPaths`.
    QtPreviewImaging(std::vector<std::string> themes, std::vector<std::filesystem::path> searchPaths);

    [[nodiscard]] std::optional<PreviewBitmap> fileIcon(const std::filesystem::path& path, double side) override;
    [[nodiscard]] std::optional<PreviewBitmap> thumbnail(ByteView data, int maximumPixelSide) override;
    [[nodiscard]] std::optional<PreviewBitmap> thumbnail(const std::filesystem::path& path,
                                                         int maximumPixelSide) override;

private:
    /// The file of the first of `names` found, for a side of `pixels`; remembered per names and side.
    [[nodiscard]] std::optional<std::filesystem::path> iconFile(const std::vector<std::string>& names, int pixels);

    const std::vector<std::string> themes_;
    const std::vector<std::filesystem::path> searchPaths_;
    std::optional<std::vector<IconTheme>> chain_;  // read at the first look-up
    std::map<std::pair<std::vector<std::string>, int>, std::optional<std::filesystem::path>> found_;
};

}  // namespace corvale
