#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>

namespace corvale {

/// What one round badge of the tray icon shows. The fill is blue for an update, orange for a pause
/// or a missing permission, red otherwise; the glyph is the first that applies of an upward arrow
/// (update), two bars (pause), an exclamation mark, or else a horizontal bar.
struct StatusBadgeFlags {
    bool showsPermissionRequired = false;
    bool showsUpdate = false;
    bool showsPause = false;
    bool showsExclamation = false;

    bool operator==(const StatusBadgeFlags&) const = default;
};

/// The badge's measures and colours, in points.
namespace StatusBadgeDefaults {
/// Width and height of a badge.
inline constexpr double diameter = 10;
/// The colours of the desktop's palette that stand for blue, orange and red.
inline constexpr QRgb blue = 0xff3584e4;
inline constexpr QRgb orange = 0xffff7800;
inline constexpr QRgb red = 0xffe01b24;
}  // namespace StatusBadgeDefaults

/// The badge's fill colour.
[[nodiscard]] QColor fillColour(const StatusBadgeFlags& flags);

/// Draws the badge centred on `centre`, one point being `scale` units of `painter`: a filled circle
/// with a white outline and the white glyph, antialiased.
void paintStatusBadge(QPainter& painter, QPointF centre, double scale, const StatusBadgeFlags& flags);

}  // namespace corvale
