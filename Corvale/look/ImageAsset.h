#pragma once

#include "CorvaleCore/settings/MenubarIcon.h"

#include <QIcon>

#include <string_view>

namespace corvale {

/// The application's own pictures, drawn for it as SVG and compiled into the program: the pictures
/// of its windows, and the tray icons' artworks, which the tray icon setting names. The raw value is
/// the asset's name.
enum class ImageAsset {
    aboutMascot,
};

/// The asset's name ("AboutMascot").
[[nodiscard]] std::string_view rawValue(ImageAsset asset);

/// The asset as a scalable icon, crisp at any size and pixel ratio. Main thread only, as every
/// use of Qt's icons.
[[nodiscard]] QIcon image(ImageAsset asset);

/// The tray icon's artwork (`artworkName`) as a scalable icon; a null icon for one without artwork.
/// Main thread only.
[[nodiscard]] QIcon image(MenubarIcon icon);

}  // namespace corvale
