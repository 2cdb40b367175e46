#pragma once

#include "Corvale/status/StatusBadge.h"

#include <QColor>
#include <QIcon>
#include <QImage>

#include <array>
#include <optional>

namespace corvale {

/// The badges over the tray icon: the problem or permission badge when present, and whether the
/// pause and the update badges show.
struct StatusBadges {
    std::optional<StatusBadgeFlags> problem;
    bool showsPause = false;
    bool showsUpdate = false;

    bool operator==(const StatusBadges&) const = default;
};

/// Where the tray icon's parts sit, in points. The icon sits in a square button; each badge is placed
/// by its centre relative to the button's centre, x to the right and y downwards.
namespace StatusIconDefaults {
inline constexpr double buttonSize = 22;
inline constexpr double iconSize = 18;
inline constexpr QPointF problemBadgeCentre{5, 4};
inline constexpr QPointF pauseBadgeCentre{-5, -4};
inline constexpr QPointF updateBadgeCentre{-5, 4};
/// The square sizes, in device-independent pixels, at which the tray icon is drawn for the tray
/// hosts to choose from (each also at twice the pixel density).
inline constexpr std::array<int, 5> trayIconSizes = {16, 22, 24, 32, 48};
}  // namespace StatusIconDefaults

/// The tray icon as shown: `icon` (a template, drawn in `tint`) centred in the button with the
/// badges over it (problem, then pause, then update on top), all of it scaled from the button's
/// 22 points to `size` device-independent pixels at `devicePixelRatio`.
[[nodiscard]] QImage composeStatusIcon(const QIcon& icon, const QColor& tint, const StatusBadges& badges, int size,
                                       double devicePixelRatio);

/// The composed tray icon at every size of `StatusIconDefaults::trayIconSizes`, at one and two
/// times the pixel density. Main thread only, as every use of Qt's icons.
[[nodiscard]] QIcon statusIcon(const QIcon& icon, const QColor& tint, const StatusBadges& badges);

}  // namespace corvale
