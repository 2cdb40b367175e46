/*
 * Paints one round badge: a filled circle with a white outline, then a single white glyph on top.
 * The fill and the glyph are chosen by separate chains of tests on the same flags, so a change of
 * priority has to be made in both. With showsPermissionRequired and showsExclamation set, for
 * example, the badge is orange with an exclamation mark.
 */
#include "Corvale/status/StatusBadge.h"

#include <QPainterPath>
#include <QPen>

namespace corvale {

QColor fillColour(const StatusBadgeFlags& flags) {
    if (flags.showsUpdate) return QColor::fromRgba(StatusBadgeDefaults::blue);
    if (flags.showsPause || flags.showsPermissionRequired) return QColor::fromRgba(StatusBadgeDefaults::orange);
    return QColor::fromRgba(StatusBadgeDefaults::red);
}

void paintStatusBadge(QPainter& painter, QPointF centre, double scale, const StatusBadgeFlags& flags) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The glyphs are measured from the badge's centre with y growing upwards.
    painter.translate(centre);
    painter.scale(scale, -scale);

    // The 1-point outline straddles the circle: radius 4.5 plus half the pen ends exactly at 5,
    // half the diameter.
    const double radius = StatusBadgeDefaults::diameter / 2 - 0.5;
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(fillColour(flags));
    painter.drawEllipse(QPointF(0, 0), radius, radius);

    QPen glyph(Qt::white, 1.5);
    glyph.setCapStyle(Qt::RoundCap);
    glyph.setJoinStyle(Qt::RoundJoin);
    painter.setPen(glyph);
    painter.setBrush(Qt::NoBrush);
    if (flags.showsUpdate) {
        painter.drawLine(QPointF(0, -2.5), QPointF(0, 2.5));
        QPainterPath head(QPointF(-2.5, 0));
        head.lineTo(0, 2.5);
        head.lineTo(2.5, 0);
        painter.drawPath(head);
    } else if (flags.showsPause) {
        painter.drawLine(QPointF(-1.5, -2.5), QPointF(-1.5, 2.5));
        painter.drawLine(QPointF(1.5, -2.5), QPointF(1.5, 2.5));
    } else if (flags.showsExclamation) {
        // The round cap carries the stem down to -1.25, which leaves a gap of 0.25 above the dot,
        // whose top is at -1.5.
        painter.drawLine(QPointF(0, 2.5), QPointF(0, -0.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(-0.75, -3, 1.5, 1.5));
    } else {
        painter.drawLine(QPointF(-2.5, 0), QPointF(2.5, 0));
    }
    painter.restore();
}

}  // namespace corvale
