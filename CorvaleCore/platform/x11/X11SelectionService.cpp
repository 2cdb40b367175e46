#include "CorvaleCore/platform/x11/X11SelectionService.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvale::x11 {

Result<std::unique_ptr<X11SelectionService>> X11SelectionService::start() {
    FileDescriptor wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeUp) return fail(posixError(errno, "eventfd"));
    return std::unique_ptr<X11SelectionService>(new X11SelectionService(std::move(wakeUp)));
}

X11SelectionService::X11SelectionService(FileDescriptor wakeUp)
    : wakeUp_(std::move(wakeUp)), thread_([this] { run(); }) {}

X11SelectionService::~X11SelectionService() {
    stopping_ = true;
    wake();
    thread_.join();
}

void X11SelectionService::serve(std::unique_ptr<X11SelectionOwner> owner) {
    {
        std::lock_guard lock(mutex_);
        arrivals_.push_back(std::move(owner));
    }
    wake();
}

void X11SelectionService::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeUp_.get(), &one, sizeof one);
}

void X11SelectionService::run() {
    using namespace std::chrono;
    pthread_setname_np(pthread_self(), "corvale.owner");
    // Oldest first; only the last one may still own the selection.
    std::vector<std::unique_ptr<X11SelectionOwner>> owners;
    while (takeArrivals(owners)) {
        bool pending = false;
        for (const auto& owner : owners) {
            if (stopping_) return;
            pending = owner->serveBatch() || pending;
        }
        std::erase_if(owners, [](const auto& owner) { return owner->isFinished(); });
        if (pending) continue;

        std::vector<pollfd> descriptors{{wakeUp_.get(), POLLIN, 0}};
        std::optional<X11SelectionOwner::Clock::time_point> deadline;
        for (const auto& owner : owners) {
            descriptors.push_back({owner->descriptor(), POLLIN, 0});
            if (const auto next = owner->nextDeadline(); next && (!deadline || *next < *deadline)) deadline = next;
        }
        int timeout = -1;
        if (deadline) {
            const auto remaining = ceil<milliseconds>(*deadline - X11SelectionOwner::Clock::now()).count();
            timeout = static_cast<int>(std::clamp<std::int64_t>(remaining, 0, INT32_MAX));
        }
        if (::poll(descriptors.data(), descriptors.size(), timeout) > 0 && (descriptors[0].revents & POLLIN)) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeUp_.get(), &count, sizeof count);
        }
    }
}

bool X11SelectionService::takeArrivals(std::vector<std::unique_ptr<X11SelectionOwner>>& owners) {
    std::vector<std::unique_ptr<X11SelectionOwner>> arrived;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        arrived.swap(arrivals_);
    }
    for (auto& owner : arrived) {
        if (!owners.empty()) owners.back()->retire();
        owners.push_back(std::move(owner));
    }
    if (owners.size() > finishingOwnerLimit + 1) {
        owners.erase(owners.begin(), owners.end() - static_cast<std::ptrdiff_t>(finishingOwnerLimit + 1));
    }
    return true;
}

}  // namespace corvale::x11
