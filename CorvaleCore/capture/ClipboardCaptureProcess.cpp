/*
 * Turns each clipboard read into one run of the helper process. read and cancel only post to the
 * serial queue; start spawns the child and stores the read in running_, and from then on two
 * chains of tasks run side by side: awaitReply and collectReply gather the output up to its end,
 * while checkResources repeats until a limit is passed. Whichever chain ends the read calls
 * finish, as do cancel and the destructor. The tasks of both chains carry the identity of their
 * read, so one left over from an earlier read changes nothing.
 */
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/CaptureError.h"
#include "CorvaleCore/capture/CaptureHelperLocation.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace corvale {

namespace {

constexpr LocalizedText busyText{"ClipboardCaptureProcessIntl", "busy", "Another clipboard read is still running.",
                                 "ClipboardCaptureProcess: busy."};
constexpr LocalizedText cancelledText{"ClipboardCaptureProcessIntl", "cancelled", "The clipboard read was cancelled.",
                                      "ClipboardCaptureProcess: cancelled."};
constexpr LocalizedText responseTooLargeText{"ClipboardCaptureProcessIntl", "responseTooLarge",
                                             "The clipboard contents are too large to read.",
                                             "ClipboardCaptureProcess: responseTooLarge."};
constexpr LocalizedText limitExceededText{"ClipboardCaptureProcessIntl", "limitExceeded",
                                          "Reading the clipboard took too long or needed too much memory.",
                                          "ClipboardCaptureProcess: limitExceeded."};
const LocalizedTextTable texts{&busyText, &cancelledText, &responseTooLargeText, &limitExceededText};

constexpr std::size_t chunkSize = 65536;

Error captureError(const LocalizedText& text) { return corvaleError(ErrorDomain::capture, localized(text)); }

}  // namespace

std::shared_ptr<ClipboardCaptureProcess> ClipboardCaptureProcess::make(std::optional<std::filesystem::path> helper,
                                                                       Duration timeout, std::uint64_t memoryLimit,
                                                                       const TaskRunnerFactory& runners) {
    return std::shared_ptr<ClipboardCaptureProcess>(new ClipboardCaptureProcess(
        helper ? *std::move(helper) : defaultCaptureHelperPath(), timeout, memoryLimit, runners));
}

ClipboardCaptureProcess::ClipboardCaptureProcess(std::filesystem::path helper, Duration timeout,
                                                 std::uint64_t memoryLimit, const TaskRunnerFactory& runners)
    : helper_(std::move(helper)), timeout_(timeout), memoryLimit_(memoryLimit), control_(runners(".capture-process")) {}

// finish is called directly: it posts no task and needs no weak reference, which could no longer
// be locked here. The completion then runs on the thread that drops the last reference.
ClipboardCaptureProcess::~ClipboardCaptureProcess() {
    // No task of this runner runs now (each holds the runner while it runs), so the state is ours.
    if (running_) finish(running_->identity, fail(captureError(cancelledText)));
}

std::int64_t ClipboardCaptureProcess::replyLimit(std::int64_t byteLimit) {
    std::int64_t limit = 0;
    if (__builtin_add_overflow(byteLimit, CaptureDefaults::responseOverheadBytes, &limit)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return limit;
}

void ClipboardCaptureProcess::read(ClipboardReadRequest request, Completion completion) {
    control_->async(weakCallback(weak_from_this(), [request = std::move(request), completion = std::move(completion)](
                                                       ClipboardCaptureProcess& self) mutable {
        self.start(std::move(request), std::move(completion));
    }));
}

void ClipboardCaptureProcess::cancel() {
    control_->async(weakCallback(weak_from_this(), [](ClipboardCaptureProcess& self) {
        if (self.running_) self.finish(self.running_->identity, fail(captureError(cancelledText)));
    }));
}

void ClipboardCaptureProcess::start(ClipboardReadRequest request, Completion completion) {
    if (running_) {
        completion(fail(captureError(busyText)));
        return;
    }
    // A failure here or in the fcntl below returns before running_ is set, so the next read can
    // start instead of being refused as busy.
    auto process = ChildProcess::spawn(helper_, {request.commandLineArgument()});
    if (!process) {
        completion(fail(process.error()));
        return;
    }
    // The reply is read on this queue as it arrives; the queue must never block on it.
    const int output = process->output().get();
    // Without O_NONBLOCK, collectReply would wait inside ::read once the pipe is empty, and cancel
    // and the deadline check, which need the same queue, would wait behind it. The flags already
    // set are kept.
    if (::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) | O_NONBLOCK) != 0) {
        completion(fail(posixError(errno, "read the capture helper's reply")));
        return;
    }
    const std::uint64_t identity = nextIdentity_++;
    const Duration deadline = control_->now() + timeout_;
    running_.emplace(RunningRead{
        identity, *std::move(process), std::move(completion), deadline, replyLimit(request.byteLimit), {}, {}});
    // running_ must be filled before both calls, as each returns at once without a matching read.
    // The first check runs right here: with a timeout of 0 it already finishes the read, and
    // awaitReply then does nothing.
    checkResources(identity);
    awaitReply(identity);
}

void ClipboardCaptureProcess::awaitReply(std::uint64_t identity) {
    if (!running_ || running_->identity != identity) return;
    running_->replyWait = control_->asyncWhenReadable(
        running_->process.output().get(),
        weakCallback(weak_from_this(), [identity](auto& self) { self.collectReply(identity); }));
}

void ClipboardCaptureProcess::collectReply(std::uint64_t identity) {
    if (!running_ || running_->identity != identity) return;
    std::uint8_t chunk[chunkSize];
    while (true) {
        const ssize_t count = ::read(running_->process.output().get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            awaitReply(identity);
            return;
        }
        if (count < 0) {
            finish(identity, fail(posixError(errno, "read the capture helper's reply")));
            return;
        }
        // End of output: the writing side is closed. The exit status plays no part; a helper that
        // prints nothing leaves an empty reply, which goes to the decoder as well.
        if (count == 0) {
            finish(identity, ClipboardReadResult::decodePropertyList(running_->reply));
            return;
        }
        Bytes& reply = running_->reply;
        // Tested before the bytes are added, so the buffer never holds more than the limit. With a
        // limit of 1,048,576, a reply of exactly that size passes and one more byte ends the read.
        if (static_cast<std::int64_t>(reply.size()) + count > running_->replyLimit) {
            finish(identity, fail(captureError(responseTooLargeText)));
            return;
        }
        reply.insert(reply.end(), chunk, chunk + count);
    }
}

void ClipboardCaptureProcess::checkResources(std::uint64_t identity) {
    if (!running_ || running_->identity != identity) return;
    const auto memory = running_->process.residentMemoryBytes();
    // Without a memory figure only the deadline counts. Checks come 25 milliseconds apart, so a
    // helper can outlive its deadline by about that much.
    if (control_->now() >= running_->deadline || (memory && *memory > memoryLimit_)) {
        finish(identity, fail(captureError(limitExceededText)));
        return;
    }
    control_->asyncAfter(
        std::chrono::milliseconds(CaptureDefaults::resourceCheckMilliseconds),
        weakCallback(weak_from_this(), [identity](ClipboardCaptureProcess& self) { self.checkResources(identity); }));
}

void ClipboardCaptureProcess::finish(std::uint64_t identity, Result<ClipboardReadResult> result) {
    if (!running_ || running_->identity != identity) return;
    // The read is moved out and running_ cleared before the completion is called, so a second
    // finish for this read returns above and the completion runs once.
    RunningRead finished = *std::move(running_);
    running_.reset();
    finished.replyWait.reset();
    // Done even after a reply that ended normally; the child is reaped by the time the completion
    // runs.
    finished.process.killAndReap();
    finished.completion(std::move(result));
}

}  // namespace corvale
