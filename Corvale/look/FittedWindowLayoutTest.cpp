/*
 * Pins down the sizing rules with tables of plain numbers, then checks what a subscriber hears of
 * a published limit. Each function ending in _data feeds the test of the same name, which runs
 * once per row. Screens are given as heights or rectangles, so no window is opened.
 */
#include "Corvale/look/FittedWindowLayout.h"
#include "tests/support/QtTestRegistry.h"

#include <QTest>

#include <limits>
#include <optional>
#include <vector>

using namespace corvale;

using OptionalHeight = std::optional<double>;
using OptionalRect = std::optional<QRectF>;
// Test columns hold their values in a QVariant, for which these types are declared to Qt's
// meta-type system.
Q_DECLARE_METATYPE(OptionalHeight)
Q_DECLARE_METATYPE(OptionalRect)

class FittedWindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void contentLimit_data() {
        QTest::addColumn<OptionalHeight>("availableHeight");
        QTest::addColumn<double>("chrome");
        QTest::addColumn<double>("limit");
        QTest::newRow("a screen 800 high leaves 720 less the title bar") << OptionalHeight(800) << 28.0 << 692.0;
        QTest::newRow("without decoration") << OptionalHeight(600) << 0.0 << 540.0;
        // The height assumed without a screen is taken whole, not by its 0.9 share: 576 - 28 =
        // 548.
        QTest::newRow("no screen at all") << OptionalHeight() << 28.0 << 548.0;
        // 0.9 * 100 - 120 is -30, which is raised to 0.
        QTest::newRow("decoration taller than the share") << OptionalHeight(100) << 120.0 << 0.0;
    }
    void contentLimit() {
        QFETCH(OptionalHeight, availableHeight);
        QFETCH(double, chrome);
        QFETCH(double, limit);
        // QCOMPARE allows doubles a tiny relative difference, so rounding in the product with 0.9
        // does not matter.
        QCOMPARE(FittedWindowLayout::contentLimit(availableHeight, chrome), limit);
    }

    void applicableContentHeights() {
        // Infinity is greater than 0 and is refused only by the check for finite values.
        for (const double refused :
             {0.0, -1.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::quiet_NaN()}) {
            QVERIFY2(!FittedWindowLayout::isApplicableContentHeight(refused), QByteArray::number(refused));
        }
        QVERIFY(FittedWindowLayout::isApplicableContentHeight(0.5));
        QVERIFY(FittedWindowLayout::isApplicableContentHeight(640));
    }

    void fittedFrame_data() {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("contentHeight");
        QTest::addColumn<double>("chrome");
        QTest::addColumn<OptionalRect>("availableArea");
        QTest::addColumn<bool>("limitsContent");
        QTest::addColumn<OptionalRect>("fitted");
        const OptionalRect screen = QRectF(0, 0, 1000, 800);
        // Used in two senses: as the available area it means no screen, as the result it means no
        // resize.
        const OptionalRect none;
        // 500 + 28 = 528 stays under the cap of 720, and the bottom edge at 628 is on the screen,
        // so the top need not move.
        QTest::newRow("shrinks to the content, top edge kept") << QRectF(100, 100, 560, 668) << 500.0 << 28.0 << screen
                                                               << true << OptionalRect(QRectF(100, 100, 560, 528));
        QTest::newRow("grows to the content") << QRectF(100, 100, 560, 328) << 500.0 << 28.0 << screen << true
                                              << OptionalRect(QRectF(100, 100, 560, 528));
        // 1028 is cut to 0.9 * 800 = 720. From a top of 100 that would end at 820, so the top
        // moves up to 80.
        QTest::newRow("never taller than 0.9 of the screen, moved up to stay on it")
            << QRectF(100, 100, 560, 528) << 1000.0 << 28.0 << screen << true
            << OptionalRect(QRectF(100, 80, 560, 720));
        // 1028 is cut to the full 800, which fits only from a top of 0.
        QTest::newRow("a window without content limit may take the whole height")
            << QRectF(100, 100, 560, 528) << 1000.0 << 28.0 << screen << false
            << OptionalRect(QRectF(100, 0, 560, 800));
        // Without an area there is neither a cap nor a move, even though the content is limited:
        // 2000 + 28 = 2028.
        QTest::newRow("unlimited without a screen") << QRectF(100, 100, 560, 528) << 2000.0 << 28.0 << none << true
                                                    << OptionalRect(QRectF(100, 100, 560, 2028));
        // The difference is exactly the tolerance of 0.5, which still counts as within it.
        QTest::newRow("half a point is not worth a resize")
            << QRectF(100, 100, 560, 528.5) << 500.0 << 28.0 << screen << true << none;
        // 528 - 527.4 is 0.6, just past the tolerance.
        QTest::newRow("more than half a point is") << QRectF(100, 100, 560, 527.4) << 500.0 << 28.0 << screen << true
                                                   << OptionalRect(QRectF(100, 100, 560, 528));
        // The area starts at 30, so the top moves down from 10. The height of 400 is under the cap
        // of 0.9 * 770 = 693.
        QTest::newRow("kept below a panel at the top")
            << QRectF(100, 10, 560, 300) << 400.0 << 0.0 << OptionalRect(QRectF(0, 30, 1000, 770)) << true
            << OptionalRect(QRectF(100, 30, 560, 400));
        // From a top of 900 the new height would end at 1200, past the area's bottom at 1000, so
        // the top becomes 1000 - 300 = 700.
        QTest::newRow("a second screen's own area")
            << QRectF(2000, 900, 400, 50) << 300.0 << 0.0 << OptionalRect(QRectF(1920, 0, 1280, 1000)) << true
            << OptionalRect(QRectF(2000, 700, 400, 300));
    }
    void fittedFrame() {
        QFETCH(QRectF, frame);
        QFETCH(double, contentHeight);
        QFETCH(double, chrome);
        QFETCH(OptionalRect, availableArea);
        QFETCH(bool, limitsContent);
        QFETCH(OptionalRect, fitted);
        QCOMPARE(FittedWindowLayout::fittedFrame(frame, contentHeight, chrome, availableArea, limitsContent), fitted);
    }

    void theLimitIsPublishedOnlyWhenItChanges() {
        auto layout = FittedWindowLayout::make(640);
        std::vector<double> delivered;
        // Subscribing delivers the current value at once, which is the 640 expected below. The
        // subscription is kept in a variable so that it lasts through the calls that follow.
        Subscription observation =
            layout->maximumContentHeight().subscribe([&](double value) { delivered.push_back(value); });
        // Equal to the value from make(), so it adds nothing to `delivered`; the second 692 is
        // dropped in the same way.
        layout->publishMaximumContentHeight(640);
        layout->publishMaximumContentHeight(692);
        layout->publishMaximumContentHeight(692);
        QCOMPARE(delivered, (std::vector<double>{640, 692}));
        QCOMPARE(layout->maximumContentHeight().value(), 692.0);
    }
};

CORVALE_REGISTER_QTEST(FittedWindowLayoutTest);

#include "FittedWindowLayoutTest.moc"
