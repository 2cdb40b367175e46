/*
 * Checks the monitor with two real windows, one attached and one not, each holding a line edit
 * whose text shows whether a key got through. Handlers return nothing to swallow a key and the
 * event to pass it on. The tests cover which keys arrive, how a handler ends, how shortcuts are
 * held back and when the loss of the window is reported.
 */
#include "Corvale/windows/WindowKeyMonitor.h"

#include "tests/support/QtTestRegistry.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <optional>
#include <vector>

using namespace corvale;

class WindowKeyMonitorTest : public QObject {
    Q_OBJECT

private slots:
    // Both windows are built alike, so that being attached is the only difference between them.
    // Each field is owned by its window, and the plain pointers to the fields are valid only until
    // cleanup().
    void init() {
        monitor_ = WindowKeyMonitor::make();
        for (auto* window : {&watched_, &other_}) {
            *window = std::make_unique<QWidget>();
            new QVBoxLayout(window->get());
        }
        watchedField_ = new QLineEdit(watched_.get());
        watched_->layout()->addWidget(watchedField_);
        otherField_ = new QLineEdit(other_.get());
        other_->layout()->addWidget(otherField_);
        monitor_->attach(watched_.get());
    }
    // The windows go before the monitor, whose QPointer to the watched one turns null by itself.
    void cleanup() {
        watched_.reset();
        other_.reset();
        monitor_.reset();
    }

    // Uses a monitor of its own, since the one from init() already has its window. A refused
    // handler must not be kept either, or it would start to receive keys once a window is
    // attached.
    void withoutAWindowNoHandlerIsInstalled() {
        auto detached = WindowKeyMonitor::make();
        QCOMPARE(detached->addMonitor()([](const KeyDownEvent& event) { return event; }), std::nullopt);
        QVERIFY(!detached->hasHandlers());
    }

    // A swallowing handler takes the watched window's keys before its widgets; other windows' keys
    // pass by it untouched.
    void onlyTheWatchedWindowsKeysReachTheHandler() {
        std::vector<KeyDownEvent> seen;
        std::optional<Subscription> subscription = monitor_->addMonitor()([&seen](const KeyDownEvent& event) {
            seen.push_back(event);
            return std::optional<KeyDownEvent>();
        });
        QVERIFY(subscription);
        QTest::keyClicks(watchedField_, QStringLiteral("ab"));
        // An empty field shows that both keys were swallowed; had the handler merely watched, it
        // would read "ab".
        QCOMPARE(watchedField_->text(), QString());
        QCOMPARE(seen.size(), 2u);
        QCOMPARE(seen[0].keyCode, 0);   // A
        QCOMPARE(seen[1].keyCode, 11);  // B
        QTest::keyClicks(otherField_, QStringLiteral("ab"));
        QCOMPARE(otherField_->text(), QStringLiteral("ab"));
        QCOMPARE(seen.size(), 2u);

        // Resets the subscription inside the optional, not the optional itself: ending the
        // subscription is what removes the handler. The next key then reaches the field and seen
        // stays at 2.
        subscription->reset();
        QVERIFY(!monitor_->hasHandlers());
        QTest::keyClicks(watchedField_, QStringLiteral("c"));
        QCOMPARE(watchedField_->text(), QStringLiteral("c"));
        QCOMPARE(seen.size(), 2u);
    }

    // A handler that passes the key on lets the widget have it; one may end its own subscription.
    void aHandlerMayPassKeysOnAndEndItself() {
        std::optional<Subscription> subscription;
        int calls = 0;
        subscription = monitor_->addMonitor()([&](const KeyDownEvent& event) {
            ++calls;
            // Destroys the subscription while its handler is still running, which erases the
            // handler from the monitor's list in the middle of a delivery. The "x" is still passed
            // on, and "y" arrives with no handler left.
            subscription.reset();
            return std::optional<KeyDownEvent>(event);
        });
        QTest::keyClicks(watchedField_, QStringLiteral("xy"));
        QCOMPARE(watchedField_->text(), QStringLiteral("xy"));
        QVERIFY(calls >= 1);
        QVERIFY(!monitor_->hasHandlers());
    }

    // While a handler is installed, a key combination of the window is no shortcut.
    void keysAreNoShortcutsWhileAHandlerIsInstalled() {
        auto* action = new QAction(watched_.get());
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        watched_->addAction(action);
        int triggered = 0;
        connect(action, &QAction::triggered, this, [&triggered] { ++triggered; });
        watched_->show();
        // A window's shortcuts fire only while it is active, so the test waits for that before
        // pressing keys.
        QApplication::setActiveWindow(watched_.get());
        QVERIFY(QTest::qWaitForWindowActive(watched_.get()));
        watchedField_->setFocus();
        QTest::keyClick(watched_.get(), Qt::Key_S, Qt::ControlModifier);
        // Shows that the shortcut works without a handler; otherwise the unchanged count further
        // down would prove nothing.
        QCOMPARE(triggered, 1);

        int seen = 0;
        std::optional<Subscription> subscription = monitor_->addMonitor()([&seen](const KeyDownEvent&) {
            ++seen;
            return std::optional<KeyDownEvent>();
        });
        QTest::keyClick(watched_.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(triggered, 1);
        // One key press gives one call: the shortcut override that comes before it is claimed by
        // the monitor but not handed to the handler.
        QCOMPARE(seen, 1);
    }

    // Losing the window, while a handler is installed, is heard by the focus-loss observers.
    void hidingTheWindowIsAFocusLoss() {
        // Declared before the observation so that it outlives the callback that refers to it.
        int lost = 0;
        Subscription observation = monitor_->observeFocusLoss()([&lost] { ++lost; });
        watched_->show();
        // The handler is there only to have the event filter installed; without it the monitor
        // would not hear the window being hidden.
        std::optional<Subscription> subscription =
            monitor_->addMonitor()([](const KeyDownEvent& event) { return std::optional<KeyDownEvent>(event); });
        watched_->hide();
        // Hiding may also deactivate the window, and each such event notifies, so only a lower
        // bound is certain.
        QVERIFY(lost >= 1);
    }

private:
    std::shared_ptr<WindowKeyMonitor> monitor_;
    std::unique_ptr<QWidget> watched_;
    std::unique_ptr<QWidget> other_;
    QLineEdit* watchedField_ = nullptr;
    QLineEdit* otherField_ = nullptr;
};

CORVALE_REGISTER_QTEST(WindowKeyMonitorTest);

#include "WindowKeyMonitorTest.moc"
