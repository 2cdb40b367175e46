#include "Corvale/status/StatusIconComposition.h"

#include "Corvale/look/TemplateIcon.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace corvale {

QImage composeStatusIcon(const QIcon& icon, const QColor& tint, const StatusBadges& badges, int size,
                         double devicePixelRatio) {
    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Physical pixels per point: size 22 at ratio 2.0 gives 44 pixels and a scale of 2, so the
    // icon takes 36 pixels.
    const double scale = pixels / StatusIconDefaults::buttonSize;
    const QPointF centre(pixels / 2.0, pixels / 2.0);

    QPainter painter(&image);
    const int iconPixels = static_cast<int>(std::lround(StatusIconDefaults::iconSize * scale));
    const QImage shape = tintedTemplateImage(icon, QSize(iconPixels, iconPixels), tint);
    painter.drawImage(QPointF(centre.x() - iconPixels / 2.0, centre.y() - iconPixels / 2.0), shape);

    if (badges.problem) {
        paintStatusBadge(painter, centre + StatusIconDefaults::problemBadgeCentre * scale, scale, *badges.problem);
    }
    if (badges.showsPause) {
        paintStatusBadge(painter, centre + StatusIconDefaults::pauseBadgeCentre * scale, scale,
                         StatusBadgeFlags{.showsPause = true});
    }
    if (badges.showsUpdate) {
        paintStatusBadge(painter, centre + StatusIconDefaults::updateBadgeCentre * scale, scale,
                         StatusBadgeFlags{.showsUpdate = true});
    }
    painter.end();
    // Set only after painting, because a painter on an image with a ratio of 2.0 would scale
    // everything by it a second time.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon statusIcon(const QIcon& icon, const QColor& tint, const StatusBadges& badges) {
    QIcon composed;
    for (const int size : StatusIconDefaults::trayIconSizes) {
        for (const double ratio : {1.0, 2.0}) {
            // The pixmap keeps its ratio, which tells 16 at 2.0 from 32 at 1.0, both 32 pixels
            // wide.
            composed.addPixmap(QPixmap::fromImage(composeStatusIcon(icon, tint, badges, size, ratio)));
        }
    }
    return composed;
}

}  // namespace corvale
