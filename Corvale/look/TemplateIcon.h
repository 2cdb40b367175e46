#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>

namespace corvale {

/// Pictures drawn as shapes only (a template): what matters is where they cover, and they take the
/// colour of the text around them, so that one drawing serves light and dark panels and menus.

/// `shape` drawn at `pixelSize` device pixels with every covered pixel in `tint`, keeping the
/// shape's coverage (its alpha) and so its antialiasing.
[[nodiscard]] QImage tintedTemplateImage(const QIcon& shape, QSize pixelSize, const QColor& tint);

/// An icon that draws `shape` in `tint` at whatever size and pixel ratio it is asked for; disabled,
/// it draws at a third of the tint's opacity. Main thread only, as every use of Qt's icons.
[[nodiscard]] QIcon templateIcon(const QIcon& shape, const QColor& tint);

}  // namespace corvale
