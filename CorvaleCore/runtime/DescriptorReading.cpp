#include "CorvaleCore/runtime/DescriptorReading.h"

#include "CorvaleCore/runtime/Error.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace corvale {

namespace {

constexpr std::size_t chunkSize = 65536;

/// One read on its way; it belongs to the runner's tasks, which hold it.
struct Reading : std::enable_shared_from_this<Reading> {
    TaskRunner& runner;
    MainQueue& mainQueue;
    FileDescriptor descriptor;
    std::size_t byteLimit;
    Duration idleLimit;
    std::string context;
    std::function<void(Result<Bytes>)> completion;
    Bytes data;
    /// Counts the reads, so that an idle check knows whether one came since it was set.
    std::uint64_t progress = 0;
    Subscription wait;
    bool finished = false;

    Reading(TaskRunner& runner, MainQueue& mainQueue, FileDescriptor descriptor, std::size_t byteLimit,
            Duration idleLimit, std::string context, std::function<void(Result<Bytes>)> completion)
        : runner(runner),
          mainQueue(mainQueue),
          descriptor(std::move(descriptor)),
          byteLimit(byteLimit),
          idleLimit(idleLimit),
          context(std::move(context)),
          completion(std::move(completion)) {}

    void start() {
        awaitMore();
        checkProgressLater();
    }

    void awaitMore() {
        wait = runner.asyncWhenReadable(descriptor.get(), [self = shared_from_this()] { self->readSome(); });
    }

    /// One check at a time: gives up when no read came since the last one.
    void checkProgressLater() {
        runner.asyncAfter(idleLimit, [self = shared_from_this(), seen = progress] {
            if (self->finished) return;
            if (self->progress == seen) return self->finish(fail(posixError(ETIMEDOUT, self->context)));
            self->checkProgressLater();
        });
    }

    void readSome() {
        if (finished) return;
        // Room for one byte past the limit tells data of exactly the limit from more.
        const std::size_t room = std::min(chunkSize, byteLimit - std::min(byteLimit, data.size()) + 1);
        const std::size_t filled = data.size();
        data.resize(filled + room);
        const ssize_t count = ::read(descriptor.get(), data.data() + filled, room);
        const int error = errno;
        data.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        ++progress;
        if (count < 0 && error != EINTR && error != EAGAIN) return finish(fail(posixError(error, context)));
        if (count == 0) return finish(std::move(data));
        if (data.size() > byteLimit) return finish(fail(posixError(EFBIG, context)));
        awaitMore();
    }

    void finish(Result<Bytes> result) {
        finished = true;
        wait.reset();
        descriptor.reset();
        mainQueue.post([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    }
};

}  // namespace

void readToEnd(TaskRunner& runner, MainQueue& mainQueue, FileDescriptor descriptor, std::size_t byteLimit,
               Duration idleLimit, std::string context, std::function<void(Result<Bytes>)> completion) {
    auto reading = std::make_shared<Reading>(runner, mainQueue, std::move(descriptor), byteLimit, idleLimit,
                                             std::move(context), std::move(completion));
    runner.async([reading] { reading->start(); });
}

}  // namespace corvale
