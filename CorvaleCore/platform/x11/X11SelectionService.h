#pragma once

#include "CorvaleCore/platform/x11/X11SelectionOwner.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvale::x11 {

/// Serves the selection owners of one pasteboard from one thread of its own, for as long as the
/// pasteboard lives: the current owner, and earlier owners that still finish INCR transfers their
/// readers had started (at most `finishingOwnerLimit`; an older one is closed, ending its
/// transfers). An owner that has nothing left to serve is closed at once, which frees its data.
///
/// Handing over an owner never waits for the serving thread, however busy readers keep it: the
/// thread takes the new owner, and notices a stop, between two rounds of bounded batches
/// (`X11SelectionOwner::serveBatch`). Destroying the service stops the thread and joins it, which
/// waits for at most one round.
///
/// Thread-safe.
class X11SelectionService {
public:
    static constexpr std::size_t finishingOwnerLimit = 4;

    /// Starts the serving thread. Fails (POSIX domain) when the system refuses the wake-up
    /// descriptor.
    [[nodiscard]] static Result<std::unique_ptr<X11SelectionService>> start();
    ~X11SelectionService();
    X11SelectionService(const X11SelectionService&) = delete;
    X11SelectionService& operator=(const X11SelectionService&) = delete;

    /// Serves `owner` from now on in place of the current owner, which retires and only finishes
    /// the transfers already running.
    void serve(std::unique_ptr<X11SelectionOwner> owner);

private:
    explicit X11SelectionService(FileDescriptor wakeUp);

    void run();
    /// Takes the owners handed over since the last call; false when the service stops.
    bool takeArrivals(std::vector<std::unique_ptr<X11SelectionOwner>>& owners);
    void wake();

    std::mutex mutex_;
    std::vector<std::unique_ptr<X11SelectionOwner>> arrivals_;
    std::atomic<bool> stopping_ = false;
    const FileDescriptor wakeUp_;
    std::thread thread_;  // last: starts once everything it uses is ready
};

}  // namespace corvale::x11
