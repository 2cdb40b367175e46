/*
 * Turns image data, image files and the icons of files into bitmaps of tightly packed RGBA pixels.
 * The two thumbnail calls go straight to readScaled and touch no member; fileIcon first turns the
 * file's MIME type into a list of icon names and has iconFile find a file for them. That look-up
 * fills chain_ and found_ without a lock, so the calls must not overlap. A failure at any step,
 * from an unknown icon to undecodable data, comes back as an empty optional.
 */
#include "Corvale/look/QtPreviewImaging.h"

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

// Tried in this order within one folder, so a PNG wins over an SVG of the same name beside it.
constexpr const char* iconExtensions[] = {".png", ".svg"};

// Copies the image into a buffer of its own, so the result does not depend on the QImage.
std::optional<PreviewBitmap> bitmap(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    // This format fixes the byte order as red, green, blue, alpha on any machine, with the colours
    // already multiplied by alpha.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    PreviewBitmap result;
    result.width = pixels.width();
    result.height = pixels.height();
    // Four bytes a pixel and no padding: a picture 160 by 40 takes 640 bytes a row and 25600 in
    // all. Rows are copied one by one because QImage keeps its own row stride.
    const auto rowBytes = static_cast<std::size_t>(result.width) * 4;
    result.pixels.resize(rowBytes * static_cast<std::size_t>(result.height));
    for (int row = 0; row < result.height; ++row)
        std::memcpy(result.pixels.data() + rowBytes * static_cast<std::size_t>(row), pixels.constScanLine(row),
                    rowBytes);
    return result;
}

/// Decodes the first image of `reader` with its longest side at most `maximumPixelSide`, asking the
/// decoder for that size where it can scale while decoding.
std::optional<PreviewBitmap> readScaled(QImageReader& reader, int maximumPixelSide) {
    // Applies the orientation stored in the file, which can swap width and height; the limit is a
    // square, so it holds either way.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Only a larger image is reduced: 400 by 100 with a limit of 160 becomes 160 by 40. Where the
    // size is not known before decoding, the check after reading does the work.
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

/// The file of the first of `names` in the first theme of `chain` that has it, in the folder that
/// best fits a side of `pixels`.
std::optional<std::filesystem::path> firstIconFile(const std::vector<IconTheme>& chain,
                                                   const std::vector<std::string>& names, int pixels) {
    // Has one entry per theme at the same index as `chain`, which the loops below rely on.
    std::vector<std::vector<IconThemeIndex::Directory>> fitting;  // per theme, ordered once for all names
    for (const IconTheme& theme : chain)
        fitting.push_back(directoriesFittingSide(theme.index.directories, pixels));
    // With an error code, a folder that is missing or cannot be read counts as having no icon
    // instead of throwing.
    std::error_code error;
    // Names are the outer loop: a specific icon in an inherited theme wins over a generic one in
    // the desktop's own theme.
    for (const std::string& name : names) {
        for (std::size_t index = 0; index < chain.size(); ++index) {
            for (const IconThemeIndex::Directory& directory : fitting[index]) {
                for (const std::filesystem::path& folder : chain[index].folders) {
                    for (const char* extension : iconExtensions) {
                        std::filesystem::path file = folder / directory.path / (name + extension);
                        if (std::filesystem::is_regular_file(file, error)) return file;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Copies the names and paths out of QIcon here, so that the later look-ups need nothing from it.
// The order is the order of preference, with "hicolor" last as the common fallback.
std::shared_ptr<QtPreviewImaging> QtPreviewImaging::make() {
    std::vector<std::string> themes;
    for (const QString& theme : {QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("Adwaita"),
                                 QStringLiteral("breeze"), QStringLiteral("hicolor")}) {
        themes.push_back(theme.toStdString());
    }
    std::vector<std::filesystem::path> searchPaths;
    for (const QString& searchPath : QIcon::themeSearchPaths()) {
        if (!searchPath.startsWith(QLatin1Char(':')))  // resources hold no themes of the desktop
            searchPaths.emplace_back(searchPath.toStdString());
    }
    return std::make_shared<QtPreviewImaging>(std::move(themes), std::move(searchPaths));
}

QtPreviewImaging::QtPreviewImaging(std::vector<std::string> themes, std::vector<std::filesystem::path> searchPaths)
    : themes_(std::move(themes)), searchPaths_(std::move(searchPaths)) {}

std::optional<std::filesystem::path> QtPreviewImaging::iconFile(const std::vector<std::string>& names, int pixels) {
    const auto remembered = found_.find({names, pixels});
    // Misses are remembered as well, as an empty path, so an icon that no theme has is not
    // searched for on disk again.
    if (remembered != found_.end()) return remembered->second;
    // Read once and kept: themes installed or changed later are not seen by this object.
    if (!chain_) chain_ = iconThemeChain(themes_, searchPaths_);
    return found_.emplace(std::pair(names, pixels), firstIconFile(*chain_, names, pixels)).first->second;
}

std::optional<PreviewBitmap> QtPreviewImaging::fileIcon(const std::filesystem::path& path, double side) {
    const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(qPath(path));
    QStringList qNames{type.iconName(), type.genericIconName()};
    if (type.name() == QStringLiteral("inode/directory")) qNames.append(QStringLiteral("folder"));
    qNames.append(QStringLiteral("text-x-generic"));
    qNames.removeAll(QString());
    qNames.removeDuplicates();
    std::vector<std::string> names;
    for (const QString& name : qNames)
        names.push_back(name.toStdString());
    // The fraction is cut off, so 16.9 asks for 16 pixels; anything below 1 still asks for one.
    const int pixels = std::max(1, static_cast<int>(side));
    const std::optional<std::filesystem::path> file = iconFile(names, pixels);
    if (!file) return std::nullopt;
    QImageReader reader(qPath(*file));
    // Drawings are rendered at the asked side; pictures are only reduced to it.
    if (reader.format() == "svg") reader.setScaledSize(QSize(pixels, pixels));
    return readScaled(reader, pixels);
}

std::optional<PreviewBitmap> QtPreviewImaging::thumbnail(ByteView data, int maximumPixelSide) {
    // The reader only reads: the bytes are not copied.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    // The buffer, the byte array and the caller's data must all outlive the reader; the bitmap
    // returned holds its own copy.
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
