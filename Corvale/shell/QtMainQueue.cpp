#include "Corvale/shell/QtMainQueue.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace corvale {

namespace {

/// Milliseconds for a Qt timer, rounded up so that a task never runs before its time.
int timerMilliseconds(Duration duration) {
    const double milliseconds = std::ceil(duration.count() * 1000.0);
    if (!(milliseconds > 0)) return 0;
    return static_cast<int>(std::min(milliseconds, static_cast<double>(std::numeric_limits<int>::max())));
}

}  // namespace

std::shared_ptr<QtMainQueue> QtMainQueue::make() { return std::shared_ptr<QtMainQueue>(new QtMainQueue()); }

QtMainQueue::QtMainQueue() : context_(new QObject()) {}

QtMainQueue::~QtMainQueue() {
    // A worker may hold the last reference; the context must then die on its own thread.
    if (QThread::currentThread() == context_->thread()) {
        delete context_;
    } else {
        context_->deleteLater();
    }
}

void QtMainQueue::post(Task task) { QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection); }

void QtMainQueue::postAfter(Duration delay, Task task) {
    // Qt timers start only on their own thread, so the timer is set up there; the deadline is taken
    // now, so the hop does not lengthen the delay.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(delay, Duration(0)));
    QObject* context = context_;
    post([context, deadline, task = std::move(task)]() mutable {
        const Duration remaining = deadline - std::chrono::steady_clock::now();
        QTimer::singleShot(timerMilliseconds(remaining), Qt::PreciseTimer, context, std::move(task));
    });
}

Subscription QtMainQueue::scheduleRepeating(Duration interval, Task task) {
    auto* timer = new QTimer(context_);
    timer->setInterval(std::max(timerMilliseconds(interval), 1));
    QObject::connect(timer, &QTimer::timeout, timer, std::move(task));
    timer->start();
    return Subscription([timer = QPointer<QTimer>(timer)] {
        if (!timer) return;
        // The task may be ending its own timer while it runs: stop now, free once it has returned.
        timer->stop();
        timer->deleteLater();
    });
}

}  // namespace corvale
