/*
 * Runs a background thread that sleeps until the X server or a stop request wakes it, then reports
 * a batch of selection owner changes through one callback. `start` prepares the connection, the
 * subscription and an eventfd before the thread exists; from then on the thread alone uses the
 * connection, and other threads reach it only through the eventfd. Both sides share ownership of
 * the state, so the loop can outlast the watcher object.
 */
#include "CorvaleCore/platform/x11/X11SelectionWatcher.h"

#include "CorvaleCore/platform/x11/X11OwnerChanges.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <array>
#include <cerrno>

namespace corvale::x11 {

/// What the thread uses; shared with it, so that it can finish on its own.
struct X11SelectionWatcher::State {
    std::unique_ptr<X11Connection> connection;
    X11OwnerChanges ownerChanges;
    // Written by `stop` and never read, so it stays readable once signalled. A stop made during
    // `onChange` is therefore still seen at the next `poll`.
    FileDescriptor stop;
    std::function<void()> onChange;

    void run() const {
        while (true) {
            bool changed = false;
            // The queue is emptied before sleeping, because xcb may already have read events off
            // the socket, for instance during the round trip in `start`, and `poll` would not wake
            // for those.
            while (auto event = connection->pollEvent())
                changed = ownerChanges.isOwnerChange(*event) || changed;
            if (connection->hasError()) {
                AppLogger::core().error("The clipboard watcher stopped: %s", connection->lostError());
                return;
            }
            if (changed) onChange();
            std::array<pollfd, 2> descriptors{
                {{xcb_get_file_descriptor(connection->get()), POLLIN, 0}, {stop.get(), POLLIN, 0}}};
            // After EINTR the `revents` fields are still zero, so the loop simply goes round
            // again.
            if (::poll(descriptors.data(), descriptors.size(), -1) < 0 && errno != EINTR) return;
            if (descriptors[1].revents != 0) return;
        }
    }
};

Result<std::unique_ptr<X11SelectionWatcher>> X11SelectionWatcher::start(std::string_view selection,
                                                                        std::function<void()> onChange) {
    auto connection = X11Connection::open();
    if (!connection) return fail(connection.error());
    auto ownerChanges = X11OwnerChanges::subscribe(**connection, selection);
    if (!ownerChanges) return fail(ownerChanges.error());
    // Once the server has answered, it handles the subscription before any later change.
    (*connection)->roundTrip();
    if ((*connection)->hasError()) return fail((*connection)->lostError());
    FileDescriptor stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop) return fail(posixError(errno, "eventfd"));
    return std::unique_ptr<X11SelectionWatcher>(new X11SelectionWatcher(
        std::make_shared<State>(State{*std::move(connection), *ownerChanges, std::move(stop), std::move(onChange)})));
}

// The thread captures its own `shared_ptr`, copied from `state_`, which must therefore be declared
// before `thread_`. The name has 14 characters; Linux allows 15.
X11SelectionWatcher::X11SelectionWatcher(std::shared_ptr<State> state)
    : state_(std::move(state)), thread_([state = state_] { state->run(); }) {
    // Named here, so that the name is in place once `start` returns.
    pthread_setname_np(thread_.native_handle(), "corvale.x11sel");
}

void X11SelectionWatcher::stop() {
    const std::uint64_t one = 1;
    // Repeated calls only add to the eventfd's counter, and a full counter makes the write fail
    // instead of block while the descriptor stays readable.
    [[maybe_unused]] const auto written = ::write(state_->stop.get(), &one, sizeof one);
}

X11SelectionWatcher::~X11SelectionWatcher() {
    stop();
    // A thread cannot join itself, so it is detached and leaves `run` after the callback returns.
    if (isCurrent()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

}  // namespace corvale::x11
