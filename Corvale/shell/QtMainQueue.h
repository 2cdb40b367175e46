#pragma once

#include "CorvaleCore/runtime/MainQueue.h"

#include <memory>

class QObject;

namespace corvale {

/// The main queue of the running application: Qt's event loop on the thread that created it (the
/// GUI thread). Posted tasks run in posting order; delayed tasks and repeating timers are Qt timers,
/// which also fire inside the nested event loops of open menus and modal dialogs. Tasks still
/// pending when the queue goes away are dropped.
///
/// Created on the main thread once the QApplication exists; `post` and `postAfter` may be called
/// from any thread, `scheduleRepeating` and the subscriptions it returns belong to the main thread.
class QtMainQueue final : public MainQueue {
public:
    [[nodiscard]] static std::shared_ptr<QtMainQueue> make();
    ~QtMainQueue() override;

    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(Task task) override;
    void postAfter(Duration delay, Task task) override;
    [[nodiscard]] Subscription scheduleRepeating(Duration interval, Task task) override;

private:
    QtMainQueue();

    /// Receives the posted tasks and parents the timers; lives on the main thread.
    QObject* context_;
};

}  // namespace corvale
