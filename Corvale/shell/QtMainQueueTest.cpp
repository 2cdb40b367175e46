/*
 * Runs the queue against a real Qt event loop, with tasks posted at once, after a delay or at an
 * interval, and with a queue that goes away early. Each test makes its own queue, hands it
 * callbacks that change locals of the test, then lets the loop turn through a QTRY macro, qWait()
 * or a nested exec(). Until the loop turns no callback is expected to run, so the checks made
 * before that point are part of the tests.
 */
#include "Corvale/shell/QtMainQueue.h"
#include "tests/support/QtTestRegistry.h"

#include <QDialog>
#include <QMenu>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace corvale;
using namespace std::chrono_literals;

class QtMainQueueTest : public QObject {
    Q_OBJECT

private slots:
    void postedTasksRunInPostingOrderOnTheMainThread() {
        auto queue = QtMainQueue::make();
        std::vector<int> order;
        std::vector<std::thread::id> threads;
        // The vectors need no lock: this thread only hands the tasks over, and the pushes happen
        // later on the main thread.
        std::thread poster([&] {
            for (int index = 0; index < 50; ++index) {
                queue->post([&order, &threads, index] {
                    order.push_back(index);
                    threads.push_back(std::this_thread::get_id());
                });
            }
        });
        // Joining before the loop turns puts all 50 tasks in the queue first, so the check for an
        // empty order cannot race with the poster.
        poster.join();
        QVERIFY(order.empty());  // nothing runs before the event loop turns
        QTRY_COMPARE(order.size(), std::size_t(50));
        for (int index = 0; index < 50; ++index)
            QCOMPARE(order[std::size_t(index)], index);
        for (const auto& thread : threads)
            QCOMPARE(thread, std::this_thread::get_id());
    }

    void delayedTasksWaitForTheirTimeAlsoWhenPostedFromAnotherThread() {
        auto queue = QtMainQueue::make();
        std::vector<std::string> ran;
        // Taken before the poster starts, so the measured time can only be longer than the delay
        // itself. The test checks a lower bound alone, which a slow machine still meets.
        const auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration lateRanAfter{};
        std::thread poster([&] {
            // The three are posted in the reverse of their due order: a queue that ignored the
            // delays would give late, early, overdue.
            queue->postAfter(Duration(0.5), [&] {
                ran.push_back("late");
                lateRanAfter = std::chrono::steady_clock::now() - start;
            });
            queue->postAfter(Duration(0.25), [&] { ran.push_back("early"); });
            queue->postAfter(Duration(-1.0), [&] { ran.push_back("overdue"); });
        });
        poster.join();
        QTRY_COMPARE(ran.size(), std::size_t(3));
        QCOMPARE(ran, (std::vector<std::string>{"overdue", "early", "late"}));
        QVERIFY(lateRanAfter >= 500ms);
    }

    void repeatingTimerFiresUntilItsSubscriptionEnds() {
        auto queue = QtMainQueue::make();
        int fired = 0;
        Subscription timer = queue->scheduleRepeating(Duration(0.01), [&] { ++fired; });
        QTRY_VERIFY(fired >= 3);
        timer.reset();
        // Read with no turn of the loop since the reset, so a higher count after the wait, five
        // periods long, could only come from a timer still running.
        const int firedBeforeEnd = fired;
        QTest::qWait(50);
        QCOMPARE(fired, firedBeforeEnd);
    }

    void repeatingTimerMayEndItselfWhileItRuns() {
        auto queue = QtMainQueue::make();
        int fired = 0;
        // Declared empty first, so that the callback can capture it by reference and end it from
        // within its own second call.
        Subscription timer;
        timer = queue->scheduleRepeating(Duration(0.01), [&] {
            if (++fired == 2) timer.reset();
        });
        QTRY_COMPARE(fired, 2);
        QTest::qWait(50);
        QCOMPARE(fired, 2);
    }

    void repeatingTimerFiresWhileAModalDialogRuns() {
        auto queue = QtMainQueue::make();
        QDialog dialog;
        int firedInDialog = 0;
        Subscription timer = queue->scheduleRepeating(Duration(0.01), [&] {
            // The visibility test comes first, so a shot outside the dialog's loop does not count.
            if (dialog.isVisible() && ++firedInDialog == 3) dialog.reject();
        });
        dialog.exec();  // returns only once the timer has fired three times inside its loop
        QCOMPARE(firedInDialog, 3);
    }

    void repeatingTimerFiresWhileAMenuIsOpen() {
        auto queue = QtMainQueue::make();
        QMenu menu;
        menu.addAction(QStringLiteral("Item"));
        int firedInMenu = 0;
        // A delayed task also runs inside the menu's loop.
        bool delayedRan = false;
        queue->postAfter(Duration(0.02), [&] { delayedRan = menu.isVisible(); });
        Subscription timer = queue->scheduleRepeating(Duration(0.01), [&] {
            // The count may pass 3, because the menu stays open until the delayed task has run
            // too.
            if (menu.isVisible() && ++firedInMenu >= 3 && delayedRan) menu.close();
        });
        menu.exec(QPoint(10, 10));
        QVERIFY(firedInMenu >= 3);
        QVERIFY(delayedRan);
    }

    void tasksPendingWhenTheQueueGoesAwayAreDropped() {
        int ran = 0;
        {
            auto queue = QtMainQueue::make();
            queue->post([&] { ++ran; });
            // With no delay to wait for, only the end of the queue can keep this task from
            // running.
            queue->postAfter(Duration(0.0), [&] { ++ran; });
        }
        QTest::qWait(20);
        QCOMPARE(ran, 0);
    }
};

CORVALE_REGISTER_QTEST(QtMainQueueTest);

#include "QtMainQueueTest.moc"
