#pragma once

#include <QColor>
#include <QIcon>

#include <string_view>

namespace corvale {

class DesktopEntryIndex;

/// The icon of a desktop entry's `Icon` value: the picture at an absolute path, else the icon theme's
/// icon of that name, else the "app" symbol in `tint`. Main thread, as every use of Qt's icons.
[[nodiscard]] QIcon applicationIcon(std::string_view iconValue, const QColor& tint);

/// The icon of the installed application `id` (exactly, else without regard to case) in `index`,
/// or the "app" symbol in `tint` when no installed entry has that id or no icon is found for it.
[[nodiscard]] QIcon applicationIcon(const DesktopEntryIndex* index, std::string_view id, const QColor& tint);

}  // namespace corvale
