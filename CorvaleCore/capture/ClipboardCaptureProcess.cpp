#include "CorvaleCore/capture/ClipboardCaptureProcess.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/CaptureError.h"
#include "CorvaleCore/capture/CaptureHelperLocation.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <thread>

namespace corvale {

namespace {

constexpr LocalizedText kBusy{"ClipboardCaptureProcessIntl", "busy", "Another clipboard read is still running.",
                              "ClipboardCaptureProcess: busy."};
constexpr LocalizedText kCancelled{"ClipboardCaptureProcessIntl", "cancelled", "The clipboard read was cancelled.",
                                   "ClipboardCaptureProcess: cancelled."};
constexpr LocalizedText kResponseTooLarge{"ClipboardCaptureProcessIntl", "responseTooLarge",
                                          "The clipboard contents are too large to read.",
                                          "ClipboardCaptureProcess: responseTooLarge."};
constexpr LocalizedText kLimitExceeded{"ClipboardCaptureProcessIntl", "limitExceeded",
                                       "Reading the clipboard took too long or needed too much memory.",
                                       "ClipboardCaptureProcess: limitExceeded."};
const LocalizedTextTable texts{&kBusy, &kCancelled, &kResponseTooLarge, &kLimitExceeded};

constexpr std::size_t kChunkSize = 65536;

Error captureError(const LocalizedText& text) { return corvaleError(ErrorDomain::capture, localized(text)); }

}  // namespace

std::shared_ptr<ClipboardCaptureProcess> ClipboardCaptureProcess::make(std::optional<std::filesystem::path> helper,
                                                                       Duration timeout, std::uint64_t memoryLimit) {
    return std::make_shared<ClipboardCaptureProcess>(helper ? *std::move(helper) : defaultCaptureHelperPath(), timeout,
                                                     memoryLimit);
}

ClipboardCaptureProcess::ClipboardCaptureProcess(std::filesystem::path helper, Duration timeout,
                                                 std::uint64_t memoryLimit)
    : helper_(std::move(helper)), timeout_(timeout), memoryLimit_(memoryLimit) {}

Duration ClipboardCaptureProcess::defaultTimeout() { return Duration(CaptureDefaults::timeout); }

std::uint64_t ClipboardCaptureProcess::defaultMemoryLimit() { return CaptureDefaults::memoryLimit; }

std::int64_t ClipboardCaptureProcess::replyLimit(std::int64_t byteLimit) {
    std::int64_t limit = 0;
    if (__builtin_add_overflow(byteLimit, CaptureDefaults::responseOverheadBytes, &limit)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return limit;
}

void ClipboardCaptureProcess::read(ClipboardReadRequest request, Completion completion) {
    control_.async(weakCallback(weak_from_this(), [request = std::move(request), completion = std::move(completion)](
                                                      ClipboardCaptureProcess& self) mutable {
        self.start(std::move(request), std::move(completion));
    }));
}

void ClipboardCaptureProcess::cancel() {
    control_.async(weakCallback(weak_from_this(), [](ClipboardCaptureProcess& self) {
        if (self.running_) self.finish(self.running_->identity, fail(captureError(kCancelled)));
    }));
}

void ClipboardCaptureProcess::start(ClipboardReadRequest request, Completion completion) {
    if (running_) {
        completion(fail(captureError(kBusy)));
        return;
    }
    auto process = ChildProcess::spawn(helper_, {request.commandLineArgument()});
    if (!process) {
        completion(fail(process.error()));
        return;
    }
    const std::uint64_t identity = nextIdentity_++;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout_);
    FileDescriptor output(process->output().release());
    running_.emplace(RunningRead{identity, *std::move(process), std::move(completion), deadline});

    checkResources(identity);

    // The reply is read on a thread of its own; killing the helper's process group closes the pipe,
    // so the thread always ends.
    std::thread([weakSelf = weak_from_this(), identity, output = std::move(output),
                 limit = replyLimit(request.byteLimit)] {
        auto result = collectReply(output.get(), limit);
        if (auto self = weakSelf.lock()) {
            self->control_.async(
                weakCallback(weakSelf, [identity, result = std::move(result)](ClipboardCaptureProcess& runner) mutable {
                    runner.finish(identity, std::move(result));
                }));
        }
    }).detach();
}

void ClipboardCaptureProcess::checkResources(std::uint64_t identity) {
    if (!running_ || running_->identity != identity) return;
    const auto memory = running_->process.residentMemoryBytes();
    if (std::chrono::steady_clock::now() >= running_->deadline || (memory && *memory > memoryLimit_)) {
        finish(identity, fail(captureError(kLimitExceeded)));
        return;
    }
    control_.asyncAfter(
        std::chrono::milliseconds(CaptureDefaults::resourceCheckMilliseconds),
        weakCallback(weak_from_this(), [identity](ClipboardCaptureProcess& self) { self.checkResources(identity); }));
}

void ClipboardCaptureProcess::finish(std::uint64_t identity, Result<ClipboardReadResult> result) {
    if (!running_ || running_->identity != identity) return;
    RunningRead finished = *std::move(running_);
    running_.reset();
    finished.process.killAndReap();
    finished.completion(std::move(result));
}

Result<ClipboardReadResult> ClipboardCaptureProcess::collectReply(int descriptor, std::int64_t limit) {
    Bytes reply;
    std::uint8_t chunk[kChunkSize];
    while (true) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(posixError(errno, "read the capture helper's reply"));
        }
        if (count == 0) break;
        if (static_cast<std::int64_t>(reply.size()) + count > limit) return fail(captureError(kResponseTooLarge));
        reply.insert(reply.end(), chunk, chunk + count);
    }
    return ClipboardReadResult::decodePropertyList(reply);
}

}  // namespace corvale
