/*
 * Gives each asset its name and loads the SVG of that name from the program's Qt resources. The
 * path is built from the name, so a changed string must match a resource file.
 */
#include "Corvale/status/ImageAsset.h"

#include <QString>

namespace corvale {

std::string_view rawValue(ImageAsset asset) {
    switch (asset) {
        case ImageAsset::aboutMascot:
            return "AboutMascot";
        case ImageAsset::menubarClipboard:
            return "Menubar-01-clipboard";
        case ImageAsset::menubarClipboardStack:
            return "Menubar-02-clipboard-stack";
        case ImageAsset::menubarCopy:
            return "Menubar-03-copy";
        case ImageAsset::menubarHistory:
            return "Menubar-04-history";
        case ImageAsset::menubarLibrary:
            return "Menubar-05-library";
        case ImageAsset::menubarRecentClips:
            return "Menubar-06-recent-clips";
        case ImageAsset::menubarChecklist:
            return "Menubar-07-checklist";
        case ImageAsset::menubarClipboardTray:
            return "Menubar-08-clipboard-tray";
    }
    // Without a default case, compilers can warn about an enumerator that has no name here.
    return {};
}

QIcon image(ImageAsset asset) {
    const std::string_view name = rawValue(asset);
    const QString folder =
        asset == ImageAsset::aboutMascot ? QStringLiteral(":/assets/") : QStringLiteral(":/assets/menubar/");
    // For `menubarCopy` the path is ":/assets/menubar/Menubar-03-copy.svg". The length is passed
    // along because a string view promises no terminating zero.
    return QIcon(folder + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(".svg"));
}

}  // namespace corvale
