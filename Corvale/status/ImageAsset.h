#pragma once

#include <QIcon>

#include <array>
#include <string_view>

namespace corvale {

/// The application's own pictures, drawn for it as SVG and compiled into the program. The raw value
/// is the asset's name.
enum class ImageAsset {
    aboutMascot,
    menubarClipboard,
    menubarClipboardStack,
    menubarCopy,
    menubarHistory,
    menubarLibrary,
    menubarRecentClips,
    menubarChecklist,
    menubarClipboardTray,
};

/// Every asset, in this order.
inline constexpr std::array<ImageAsset, 9> allImageAssets = {
    ImageAsset::aboutMascot,        ImageAsset::menubarClipboard, ImageAsset::menubarClipboardStack,
    ImageAsset::menubarCopy,        ImageAsset::menubarHistory,   ImageAsset::menubarLibrary,
    ImageAsset::menubarRecentClips, ImageAsset::menubarChecklist, ImageAsset::menubarClipboardTray,
};

/// The asset's name ("AboutMascot", "Menubar-01-clipboard", …).
[[nodiscard]] std::string_view rawValue(ImageAsset asset);

/// The asset as a scalable icon, crisp at any size and pixel ratio. Main thread only, as every
/// use of Qt's icons.
[[nodiscard]] QIcon image(ImageAsset asset);

}  // namespace corvale
