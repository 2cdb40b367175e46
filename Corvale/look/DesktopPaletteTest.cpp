/*
 * Checks withReadablePlaceholderText over a table of light and dark palettes, with placeholders
 * that fit and others that do not. Each row names the placeholder expected back, and the test
 * looks for it in three colour groups while text and window have to stay as they were.
 */
#include "Corvale/look/DesktopPalette.h"
#include "tests/support/QtTestRegistry.h"

#include <QTest>

using namespace corvale;

namespace {

QColor halfStrength(QColor colour) {
    // The same alpha that the tested function sets; the two have to agree.
    colour.setAlpha(128);
    return colour;
}

QPalette paletteOf(const QColor& window, const QColor& text, const QColor& placeholder) {
    QPalette palette(window);
    // setColor without a group sets the colour in all groups, so one expected value holds for each
    // of them.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    return palette;
}

const QColor light(0xef, 0xef, 0xef), dark(0x2a, 0x2e, 0x32), lightText(0xef, 0xf0, 0xf1);

}  // namespace

class DesktopPaletteTest : public QObject {
    Q_OBJECT

private slots:
    void thePlaceholderLiesOnTheTextsSideOfTheWindow_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QColor>("placeholder");
        QTest::newRow("light, as Qt makes it")
            << paletteOf(light, Qt::black, halfStrength(Qt::black)) << halfStrength(Qt::black);
        QTest::newRow("dark, with the light palette's")
            << paletteOf(dark, lightText, halfStrength(Qt::black)) << halfStrength(lightText);
        // Opaque and lighter than the window, as its text is, so it comes back untouched.
        QTest::newRow("dark, with its own")
            << paletteOf(dark, lightText, QColor(0xa1, 0xa9, 0xb1)) << QColor(0xa1, 0xa9, 0xb1);
        QTest::newRow("light again, with the dark palette's")
            << paletteOf(light, Qt::black, halfStrength(lightText)) << halfStrength(Qt::black);
        // As light as the window itself, so on neither side of it, and therefore replaced.
        QTest::newRow("invisible on its window") << paletteOf(dark, lightText, dark) << halfStrength(lightText);
    }

    void thePlaceholderLiesOnTheTextsSideOfTheWindow() {
        QFETCH(QPalette, palette);
        QFETCH(QColor, placeholder);
        const QPalette readable = withReadablePlaceholderText(palette);
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(readable.color(group, QPalette::PlaceholderText), placeholder);
            QCOMPARE(readable.color(group, QPalette::Text), palette.color(group, QPalette::Text));
            QCOMPARE(readable.color(group, QPalette::Window), palette.color(group, QPalette::Window));
        }
    }
};

CORVALE_REGISTER_QTEST(DesktopPaletteTest);

#include "DesktopPaletteTest.moc"
