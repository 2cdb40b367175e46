/*
 * Builds icons from the SVG files among the program's resources, joining a folder, a name and the
 * suffix into a path such as ":/assets/AboutMascot.svg".
 */
#include "Corvale/look/ImageAsset.h"

#include <QString>

namespace corvale {

namespace {

QIcon scalableImage(const QString& folder, std::string_view name) {
    // The length goes along because a string_view need not end in a zero.
    return QIcon(folder + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(".svg"));
}

}  // namespace

std::string_view rawValue(ImageAsset asset) {
    switch (asset) {
        case ImageAsset::aboutMascot:
            return "AboutMascot";
    }
    return {};
}

QIcon image(ImageAsset asset) { return scalableImage(QStringLiteral(":/assets/"), rawValue(asset)); }

QIcon image(MenubarIcon icon) {
    const auto name = artworkName(icon);
    if (!name) return {};
    return scalableImage(QStringLiteral(":/assets/menubar/"), *name);
}

}  // namespace corvale
