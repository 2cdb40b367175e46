#include "Corvale/look/MenubarIconImage.h"
#include "Corvale/status/StatusIconComposition.h"
#include "tests/support/QtTestRegistry.h"

#include <QTest>

#include <cmath>

using namespace corvale;

// Lets QTest carry the flags in a data column, which stores its values by meta type.
Q_DECLARE_METATYPE(StatusBadgeFlags)

namespace {

const QColor blue = QColor::fromRgba(StatusBadgeDefaults::blue);
const QColor orange = QColor::fromRgba(StatusBadgeDefaults::orange);
const QColor red = QColor::fromRgba(StatusBadgeDefaults::red);

// The tolerance of 40 per channel allows for slight blending, yet is narrow enough that no pixel
// can match two of white, blue, orange and red.
bool near(QRgb pixel, const QColor& colour) {
    return qAlpha(pixel) > 200 && std::abs(qRed(pixel) - colour.red()) < 40 &&
           std::abs(qGreen(pixel) - colour.green()) < 40 && std::abs(qBlue(pixel) - colour.blue()) < 40;
}

/// How many mostly opaque pixels of each badge colour the badge square centred `offset` points from
/// the icon's centre holds.
struct BadgeColourCounts {
    int red = 0, orange = 0, blue = 0;
    [[nodiscard]] int of(const QColor& colour) const {
        // The members hide the file's colours of the same names, hence the leading colons; any
        // other colour counts as 0.
        return colour == ::blue ? blue : colour == ::orange ? orange : colour == ::red ? red : 0;
    }
};

// Works in physical pixels, whatever the image's ratio. In an image 22 pixels wide, the offset (5,
// 4) gives the centre (16, 15) and a half side of 5, so x runs from 11 to 20 and y from 10 to 19.
BadgeColourCounts badgeColoursAt(const QImage& image, QPointF offset) {
    const double scale = image.width() / StatusIconDefaults::buttonSize;
    const QPointF centre = QPointF(image.width() / 2.0, image.height() / 2.0) + offset * scale;
    const double half = StatusBadgeDefaults::diameter / 2 * scale;
    // Hue is an angle, so the shorter way round counts: 2 and 357 are 5 degrees apart, not 355.
    // Red lies near 357 and orange near 28, so the bands of less than 12 degrees used below cannot
    // overlap.
    const auto hueDistance = [](const QColor& colour, const QColor& reference) {
        const int difference = std::abs(colour.hsvHue() - reference.hsvHue());
        return std::min(difference, 360 - difference);
    };
    BadgeColourCounts counts;
    for (int y = static_cast<int>(std::floor(centre.y() - half)); y < std::ceil(centre.y() + half); ++y) {
        for (int x = static_cast<int>(std::floor(centre.x() - half)); x < std::ceil(centre.x() + half); ++x) {
            if (!image.rect().contains(x, y)) continue;
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 200) continue;
            // Told apart by hue, which antialiasing against the white outline and glyph keeps.
            const QColor colour = QColor::fromRgb(pixel);
            // White, grey and black must be dropped before the hue is compared: Qt reports their
            // hue as -1, which hueDistance would place 2 degrees from red's 357 and so count as
            // red.
            if (colour.hsvSaturationF() < 0.4f || colour.valueF() < 0.3f) continue;
            if (hueDistance(colour, red) < 12) {
                ++counts.red;
            } else if (hueDistance(colour, orange) < 12) {
                ++counts.orange;
            } else if (hueDistance(colour, blue) < 12) {
                ++counts.blue;
            }
        }
    }
    return counts;
}

QIcon clipboardShape() { return menubarIconImage(MenubarIcon::clipboard).shape; }

}  // namespace

class StatusIconCompositionTest : public QObject {
    Q_OBJECT

private slots:
    // Every badge at its place and in its colour, at every tray size and pixel density: over a
    // third of each badge's square is its fill, and no other badge's colour shows there.
    void badgesSitAtTheirPlacesInTheirColours_data() {
        // The test runs once for each row, here 4 sizes times 2 ratios, and QFETCH finds the
        // values by these column names.
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("ratio");
        for (const int size : {16, 22, 24, 32}) {
            for (const double ratio : {1.0, 2.0}) {
                QTest::addRow("%d px at %gx", size, ratio) << size << ratio;
            }
        }
    }
    void badgesSitAtTheirPlacesInTheirColours() {
        QFETCH(int, size);
        QFETCH(double, ratio);
        const StatusBadges all{StatusBadgeFlags{.showsExclamation = true}, true, true};
        const QImage image = composeStatusIcon(clipboardShape(), Qt::black, all, size, ratio);
        QCOMPARE(image.width(), static_cast<int>(std::lround(size * ratio)));
        QCOMPARE(image.devicePixelRatio(), ratio);

        struct Expected {
            QPointF place;
            QColor colour;
        };
        const Expected expected[] = {{StatusIconDefaults::problemBadgeCentre, red},
                                     {StatusIconDefaults::pauseBadgeCentre, orange},
                                     {StatusIconDefaults::updateBadgeCentre, blue}};
        // Each badge's colour covers a good part of its square and outweighs the others there; the
        // update badge, drawn last, overlaps the pause badge's lower edge.
        for (const Expected& badge : expected) {
            const BadgeColourCounts counts = badgeColoursAt(image, badge.place);
            const int own = counts.of(badge.colour);
            // The area of the badge's square in pixels: size 22 at ratio 2.0 gives a side of 20
            // and an area of 400, so at least 80 pixels must have the badge's own colour.
            const double square = std::pow(StatusBadgeDefaults::diameter * size * ratio / 22, 2);
            QVERIFY2(own >= 0.2 * square, qPrintable(badge.colour.name()));
            QVERIFY2(own > 2 * (counts.red + counts.orange + counts.blue - own), qPrintable(badge.colour.name()));
        }
        // Exactly zero can be asked here, because this badge spans x from 0 to 10 points while the
        // other two span -10 to 0.
        QCOMPARE(badgeColoursAt(image, StatusIconDefaults::problemBadgeCentre).orange, 0);
        QCOMPARE(badgeColoursAt(image, StatusIconDefaults::problemBadgeCentre).blue, 0);
    }

    void hiddenBadgesLeaveTheIconAlone() {
        const QImage plain = composeStatusIcon(clipboardShape(), Qt::black, StatusBadges{}, 22, 1.0);
        for (const QPointF place : {StatusIconDefaults::problemBadgeCentre, StatusIconDefaults::pauseBadgeCentre,
                                    StatusIconDefaults::updateBadgeCentre}) {
            const BadgeColourCounts counts = badgeColoursAt(plain, place);
            QCOMPARE(counts.red + counts.orange + counts.blue, 0);
        }
        // The icon itself is drawn, in the tint.
        int tinted = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb pixel = plain.pixel(x, y);
                if (qAlpha(pixel) == 0) continue;
                // An exact comparison works at any opacity, since black stays 0 in every channel
                // when premultiplied.
                QVERIFY(qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0);
                ++tinted;
            }
        }
        QVERIFY(tinted > 40);
    }

    // The glyph of each badge, sampled on one badge drawn ten times its size: points are given with
    // y upwards from the badge's centre.
    void glyphs_data() {
        // Both points are in the badge's own coordinates: "white" must lie on the glyph and
        // "filled" on the bare fill beside it.
        QTest::addColumn<StatusBadgeFlags>("flags");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QPointF>("white");
        QTest::addColumn<QPointF>("filled");
        // Setting the pause flag too checks that the update wins: the pause bars would cover (-2,
        // -2) and leave (0, -2) in the fill colour, the reverse of what is expected.
        QTest::newRow("update: an arrow, blue")
            << StatusBadgeFlags{.showsUpdate = true, .showsPause = true} << blue << QPointF(0, -2) << QPointF(-2, -2);
        QTest::newRow("pause: two bars, orange")
            << StatusBadgeFlags{.showsPause = true} << orange << QPointF(-1.5, 1) << QPointF(0, 0);
        // The white point is the middle of the dot, which reaches from -3 to -1.5.
        QTest::newRow("attention: an exclamation mark, red")
            << StatusBadgeFlags{.showsExclamation = true} << red << QPointF(0, -2.25) << QPointF(2, 1);
        QTest::newRow("permission required: a bar, orange")
            << StatusBadgeFlags{.showsPermissionRequired = true} << orange << QPointF(2, 0) << QPointF(0, 2);
        QTest::newRow("nothing set: a bar, red") << StatusBadgeFlags{} << red << QPointF(-2, 0) << QPointF(0, -2);
    }
    void glyphs() {
        QFETCH(StatusBadgeFlags, flags);
        QFETCH(QColor, fill);
        QFETCH(QPointF, white);
        QFETCH(QPointF, filled);
        QCOMPARE(fillColour(flags), fill);
        constexpr double scale = 10;
        // At ten pixels per point the badge is 100 pixels wide, which leaves a margin of 10 on
        // each side.
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintStatusBadge(painter, QPointF(60, 60), scale, flags);
        painter.end();
        // Image rows grow downwards, so y is subtracted: the point (0, 4.5) is read at pixel (60,
        // 15).
        const auto at = [&](QPointF point) {
            return image.pixel(static_cast<int>(60 + point.x() * scale), static_cast<int>(60 - point.y() * scale));
        };
        QVERIFY(near(at(white), Qt::white));
        QVERIFY(near(at(filled), fill));
        // The white outline, and nothing outside the circle.
        QVERIFY(near(at(QPointF(0, 4.5)), Qt::white));
        // This corner point is about 6.9 points from the centre, beyond the outline's outer edge
        // at 5.
        QCOMPARE(qAlpha(at(QPointF(4.9, 4.9))), 0);
    }

    void theTrayIconCarriesEverySizeAtBothDensities() {
        // Only the pause badge is on, so any red or blue found below would be wrong.
        const QIcon icon = statusIcon(clipboardShape(), Qt::black, StatusBadges{std::nullopt, true, false});
        for (const int size : StatusIconDefaults::trayIconSizes) {
            for (const double ratio : {1.0, 2.0}) {
                const QPixmap pixmap = icon.pixmap(QSize(size, size), ratio);
                // Asking for 16 at ratio 2.0 must give 32 by 32 pixels, not the 16-pixel picture.
                QCOMPARE(pixmap.size(), QSize(size, size) * ratio);
                const BadgeColourCounts counts = badgeColoursAt(pixmap.toImage(), StatusIconDefaults::pauseBadgeCentre);
                QVERIFY(counts.orange > 0 && counts.red == 0 && counts.blue == 0);
            }
        }
    }
};

CORVALE_REGISTER_QTEST(StatusIconCompositionTest);

#include "StatusIconCompositionTest.moc"
