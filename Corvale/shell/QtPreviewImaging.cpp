/*
 * Produces plain RGBA bitmaps from image files, image bytes in memory and theme icons. The three
 * lookups share one decoding helper, which limits the size and passes its QImage on to be packed
 * into a PreviewBitmap. The factory collects the theme folders once, and icon lookups then probe
 * only those folders on disk. Input that cannot be decoded yields an empty optional.
 */
#include "Corvale/shell/QtPreviewImaging.h"

#include <QBuffer>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace corvale {

namespace {

/// Theme sub-folders looked at, nearest to the icon side first, then the drawings that scale.
constexpr const char* iconSizes[] = {"96x96", "128x128", "256x256", "scalable", "512x512", "64x64", "48x48"};
constexpr const char* iconContexts[] = {"mimetypes", "places"};
constexpr const char* iconExtensions[] = {".png", ".svg"};

std::optional<PreviewBitmap> bitmap(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    // `imageOf` in the menu controller reads the pixels back in this same format, four bytes each,
    // so the two must change together.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    PreviewBitmap result;
    result.width = pixels.width();
    result.height = pixels.height();
    const auto rowBytes = static_cast<std::size_t>(result.width) * 4;
    result.pixels.resize(rowBytes * static_cast<std::size_t>(result.height));
    // Going through each scan line keeps the result tightly packed whatever stride the QImage has:
    // a row of 3 pixels takes exactly 12 bytes.
    for (int row = 0; row < result.height; ++row)
        std::memcpy(result.pixels.data() + rowBytes * static_cast<std::size_t>(row), pixels.constScanLine(row),
                    rowBytes);
    return result;
}

/// Decodes the first image of `reader` with its longest side at most `maximumPixelSide`, asking the
/// decoder for that size where it can scale while decoding.
std::optional<PreviewBitmap> readScaled(QImageReader& reader, int maximumPixelSide) {
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A 4000x3000 picture with a limit of 400 is decoded at 400x300, while a 200x100 one keeps its
    // size. The limit is a square box, so a quarter turn from the orientation cannot push a side
    // past it.
    if (size.isValid() && std::max(size.width(), size.height()) > maximumPixelSide)
        reader.setScaledSize(size.scaled(maximumPixelSide, maximumPixelSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // Some decoders give the whole image anyway.
    if (std::max(image.width(), image.height()) > maximumPixelSide)
        image = image.scaled(maximumPixelSide, maximumPixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return bitmap(image);
}

QString qPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

std::shared_ptr<QtPreviewImaging> QtPreviewImaging::make() {
    QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("Adwaita"),
                       QStringLiteral("breeze"), QStringLiteral("hicolor")};
    // An empty theme name would make the search path itself look like a theme folder.
    themes.removeAll(QString());
    themes.removeDuplicates();
    std::vector<std::filesystem::path> folders;
    for (const QString& theme : themes)
        for (const QString& searchPath : QIcon::themeSearchPaths())
            if (!searchPath.startsWith(QLatin1Char(':')))  // resources hold no themes of the desktop
                folders.emplace_back(std::filesystem::path(searchPath.toStdString()) / theme.toStdString());
    return std::make_shared<QtPreviewImaging>(std::move(folders));
}

QtPreviewImaging::QtPreviewImaging(std::vector<std::filesystem::path> themeFolders)
    : themeFolders_(std::move(themeFolders)) {}

std::optional<PreviewBitmap> QtPreviewImaging::fileIcon(const std::filesystem::path& path, double side) {
    const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(qPath(path));
    // Names run from specific to general, and each is tried in every folder before the next: a PNG
    // file gives image-png, then image-x-generic, then text-x-generic.
    QStringList names{type.iconName(), type.genericIconName()};
    if (type.name() == QStringLiteral("inode/directory")) names.append(QStringLiteral("folder"));
    names.append(QStringLiteral("text-x-generic"));
    names.removeDuplicates();
    // The fraction is dropped and the side kept at 1 or more: 47.9 becomes 47, and 0.5 becomes 1.
    const int pixels = std::max(1, static_cast<int>(side));
    // With an error code, a folder that cannot be examined is passed over like a missing one
    // instead of throwing.
    std::error_code error;
    for (const QString& name : names) {
        for (const std::filesystem::path& folder : themeFolders_) {
            if (!std::filesystem::is_directory(folder, error)) continue;
            for (const char* size : iconSizes)
                for (const char* context : iconContexts)
                    for (const char* extension : iconExtensions) {
                        const std::filesystem::path file = folder / size / context / (name.toStdString() + extension);
                        if (!std::filesystem::is_regular_file(file, error)) continue;
                        // A file that exists but does not decode does not end the search; the
                        // loops go on to the next candidate.
                        QImageReader reader(qPath(file));
                        // Drawings are rendered at the asked side; pictures are only reduced to it.
                        if (reader.format() == "svg") reader.setScaledSize(QSize(pixels, pixels));
                        if (auto icon = readScaled(reader, pixels)) return icon;
                    }
        }
    }
    return std::nullopt;
}

std::optional<PreviewBitmap> QtPreviewImaging::thumbnail(ByteView data, int maximumPixelSide) {
    // The reader only reads: the bytes are not copied.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    // The buffer refers to `bytes`, which refers to the caller's memory, so `data` must stay valid
    // until this returns. The bitmap returned owns its pixels.
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    return readScaled(reader, maximumPixelSide);
}

std::optional<PreviewBitmap> QtPreviewImaging::thumbnail(const std::filesystem::path& path, int maximumPixelSide) {
    QImageReader reader(qPath(path));
    return readScaled(reader, maximumPixelSide);
}

}  // namespace corvale
