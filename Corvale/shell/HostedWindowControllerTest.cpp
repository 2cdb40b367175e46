/*
 * Drives real windows through a queue that the tests advance one turn at a time, so that what
 * happens before, during and after a deferred step can be checked separately. Each test builds a
 * controller through the helpers at the end or directly through `make`, reports heights in place
 * of real content, and reads the result from the window and the shared layout. Expected positions
 * and limits are computed from the primary screen, so they do not depend on its size.
 */
#include "Corvale/shell/HostedWindowController.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/TurnByTurnMainQueue.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <limits>
#include <vector>

using namespace corvale;
using namespace corvale::testing;

namespace {

/// Records every height the window takes.
class HeightRecorder : public QObject {
public:
    // The window does not own the recorder; Qt drops the filter when the recorder is destroyed.
    explicit HeightRecorder(QWidget& window) { window.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends the resize event after the new geometry is set, so `height()` is already the
        // new height. Returning false passes the event on to the window.
        if (event->type() == QEvent::Resize) heights.push_back(static_cast<QWidget*>(watched)->height());
        return false;
    }
    std::vector<int> heights;
};

QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

}  // namespace

class HostedWindowControllerTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so no queued task or published limit carries
    // over from one test to the next.
    void init() {
        queue_ = std::make_shared<TurnByTurnMainQueue>();
        layout_ = FittedWindowLayout::make(640);
    }

    void aWindowThatDoesNotFitIsShownAtOnceCentred() {
        auto controller =
            HostedWindowController::make(queue_, "About", QSize(360, 240), false, false, nullptr, nullptr);
        QCOMPARE(controller->window().windowTitle(), QStringLiteral("About"));
        QVERIFY(!controller->isOpen());
        // The queue is never advanced in this test: a window that does not fit its content is
        // shown within the call.
        controller->present();
        QVERIFY(controller->isOpen());
        QVERIFY(controller->hasPresented());
        QCOMPARE(controller->window().size(), QSize(360, 240));
        QCOMPARE(controller->window().frameGeometry().center(), availableArea().center());

        // Closing hides the same window; the next request shows it again, centred again.
        controller->window().close();
        QVERIFY(!controller->isOpen());
        // Moved off centre first, since otherwise the last comparison would hold even if `present`
        // no longer centred the window.
        controller->window().move(0, 0);
        controller->present();
        QVERIFY(controller->isOpen());
        QCOMPARE(controller->window().frameGeometry().center(), availableArea().center());
    }

    void theContentLimitComesFromTheScreen() {
        // Starts at 0 instead of the usual 640, so a positive value can only have come from the
        // controller.
        layout_ = FittedWindowLayout::make(0);
        auto controller = fittedWindow();
        QCOMPARE(layout_->maximumContentHeight().value(),
                 FittedWindowLayout::contentLimit(availableArea().height(), chrome(*controller)));
        QVERIFY(layout_->maximumContentHeight().value() > 0);
    }

    void theFirstShowingWaitsForTheContentHeight() {
        auto controller = fittedWindow();
        controller->present();
        QVERIFY(!controller->isOpen());
        QVERIFY(controller->isPreparingFirstPresentation());
        // The first turn finds no height, so it only lays out again and queues the next step.
        queue_->runTurn();
        QVERIFY(!controller->isOpen());

        controller->fitContentHeight(300);  // the content measured itself during a layout pass
        // Two tasks are pending: the presentation step applies 300 and shows the window, then the
        // task from `fitContentHeight` finds the height already right.
        queue_->runTurn();
        QVERIFY(controller->isOpen());
        QVERIFY(!controller->isPreparingFirstPresentation());
        QCOMPARE(controller->window().height(), 300);
    }

    void withoutAContentHeightTheWindowShowsOnTheFourthTurnAtItsCreatedSize() {
        auto controller = fittedWindow();
        controller->present();
        controller->present();  // a second request while preparing prepares nothing more
        QCOMPARE(queue_->pendingCount(), std::size_t(1));
        for (int turn = 1; turn <= 3; ++turn) {
            // Each turn runs one task, and that task queues the next one, which has to wait for
            // the following turn.
            QCOMPARE(queue_->runTurn(), std::size_t(1));
            QVERIFY2(!controller->isOpen(), QByteArray::number(turn));
        }
        queue_->runTurn();
        QVERIFY(controller->isOpen());
        QCOMPARE(controller->window().size(), QSize(560, 400));
        // Showing the window ends the chain, so no layout pass is left behind.
        QCOMPARE(queue_->pendingCount(), std::size_t(0));
    }

    void twoHeightsInOneTurnApplyOnlyTheLast() {
        auto controller = shownFittedWindow();
        // Installed after the window was shown at 400, so it records only the resizes caused
        // below.
        HeightRecorder recorder(controller->window());
        controller->fitContentHeight(300);
        controller->fitContentHeight(350);
        QCOMPARE(controller->window().height(), 400);  // nothing before the next turn
        queue_->runTurn();
        QCOMPARE(controller->window().height(), 350);
        // A 300 in the list would mean that the outdated first task had still resized the window.
        QCOMPARE(recorder.heights, std::vector<int>{350});
    }

    void heightsThatAreNoHeightsChangeNothing() {
        auto controller = shownFittedWindow();
        for (const double height :
             {0.0, -20.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
            controller->fitContentHeight(height);
        }
        // Refused heights return before anything is stored or queued, so there is no turn to run
        // here.
        QCOMPARE(queue_->pendingCount(), std::size_t(0));
        QVERIFY(!controller->requestedContentHeight());
        QCOMPARE(controller->window().height(), 400);
    }

    void aTallContentIsHeldToTheScreensShare() {
        auto controller = shownFittedWindow();
        controller->fitContentHeight(5000);
        queue_->runTurn();
        // The share bounds the whole frame, decoration included: an available height of 800 gives
        // a frame of 720, not content of 720.
        const int limit = qRound(0.9 * availableArea().height());
        QCOMPARE(controller->window().frameGeometry().height(), limit);
        QVERIFY(availableArea().contains(controller->window().frameGeometry()));
    }

    void aScreenChangeRefitsTheLastReportedHeight() {
        auto controller = shownFittedWindow();
        controller->fitContentHeight(300);
        queue_->runTurn();
        // Height and limit are both set to wrong values, so the checks below pass only if the
        // signal restores each of them.
        controller->window().setFixedHeight(200);
        layout_->publishMaximumContentHeight(1);

        QScreen* screen = QGuiApplication::primaryScreen();
        // Emitting the signal stands in for a real screen change. No turn is run afterwards,
        // because the controller refits within the signal.
        emit screen->availableGeometryChanged(screen->availableGeometry());
        QCOMPARE(controller->window().height(), 300);
        QCOMPARE(layout_->maximumContentHeight().value(),
                 FittedWindowLayout::contentLimit(availableArea().height(), chrome(*controller)));
    }

    void closingTellsTheOwner() {
        auto controller = shownFittedWindow();
        int closes = 0;
        controller->setOnClose([&] { ++closes; });
        controller->window().close();
        QCOMPARE(closes, 1);
        QVERIFY(!controller->isOpen());
        // Closing does not reset the first showing, so the next `present` shows the window without
        // waiting for a height.
        QVERIFY(controller->hasPresented());
    }

    void deferredStepsDoNothingOnceTheControllerIsGone() {
        auto controller = fittedWindow();
        controller->present();
        controller->fitContentHeight(300);
        // This is the last strong reference, so the window is destroyed while the presentation
        // step and the height task are still queued.
        controller.reset();
        queue_->runTurn();  // must not touch the destroyed window
        QCOMPARE(queue_->pendingCount(), std::size_t(0));
    }

private:
    // A fixed-size window that fits its content. The plain widget reports no height by itself, so
    // tests call `fitContentHeight` in its place.
    std::shared_ptr<HostedWindowController> fittedWindow() {
        return HostedWindowController::make(queue_, "Preferences", QSize(560, 400), false, true, layout_,
                                            std::make_unique<QWidget>());
    }
    std::shared_ptr<HostedWindowController> shownFittedWindow() {
        auto controller = fittedWindow();
        controller->present();
        // Runs turns until one has nothing to do. With no height reported, the window ends up
        // shown at 560 by 400 with an empty queue, which the tests using this helper start from.
        while (queue_->runTurn() > 0) {
        }
        return controller;
    }
    // Measures the decoration from the public window, as the controller's own `chrome` is private.
    static double chrome(const HostedWindowController& controller) {
        return controller.window().frameGeometry().height() - controller.window().height();
    }

    std::shared_ptr<TurnByTurnMainQueue> queue_;
    std::shared_ptr<FittedWindowLayout> layout_;
};

CORVALE_REGISTER_QTEST(HostedWindowControllerTest);

#include "HostedWindowControllerTest.moc"
