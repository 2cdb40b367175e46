#pragma once

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/ClipboardReading.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace corvale {

/// Runs each clipboard read in a fresh capture helper process, so that a clipboard owner that
/// hangs, floods or crashes only takes that process down. One read at a time: a second request
/// while one runs completes with "busy". The helper is killed when it passes its deadline or its
/// resident-memory limit (checked every 25 milliseconds), when its reply grows past the request's
/// byte limit plus an allowance, when the read is cancelled, and in any case once the read ends; it
/// is always reaped. A reply or check that belongs to an earlier read is dropped. A read still running
/// when the runner goes away completes as cancelled.
///
/// All state belongs to the serial queue ".capture-process", where completions are called and where
/// the helper's output is read as it arrives, without blocking the queue. The deadline and the
/// checks are timed on that queue's clock.
class ClipboardCaptureProcess final : public ClipboardReading,
                                      public std::enable_shared_from_this<ClipboardCaptureProcess> {
public:
    /// A runner for the helper at `helper`, or the default helper location when there is none, on a
    /// queue made by `runners`.
    [[nodiscard]] static std::shared_ptr<ClipboardCaptureProcess> make(
        std::optional<std::filesystem::path> helper = std::nullopt, Duration timeout = CaptureDefaults::timeout,
        std::uint64_t memoryLimit = CaptureDefaults::memoryLimit, const TaskRunnerFactory& runners = serialQueues());

    void read(ClipboardReadRequest request, Completion completion) override;
    void cancel() override;

    [[nodiscard]] const std::filesystem::path& helper() const { return helper_; }

    /// The largest reply accepted for a request with `byteLimit`: the limit plus the encoding
    /// allowance, saturating at the largest 64-bit value.
    [[nodiscard]] static std::int64_t replyLimit(std::int64_t byteLimit);

    ~ClipboardCaptureProcess() override;
    ClipboardCaptureProcess(const ClipboardCaptureProcess&) = delete;
    ClipboardCaptureProcess& operator=(const ClipboardCaptureProcess&) = delete;

private:
    struct RunningRead {
        std::uint64_t identity;
        ChildProcess process;
        Completion completion;
        /// On the queue's clock.
        Duration deadline;
        std::int64_t replyLimit;
        Bytes reply;
        /// The queue's wait for more output; ends before the process (and its pipe) does.
        Subscription replyWait;
    };

    ClipboardCaptureProcess(std::filesystem::path helper, Duration timeout, std::uint64_t memoryLimit,
                            const TaskRunnerFactory& runners);

    void start(ClipboardReadRequest request, Completion completion);
    void awaitReply(std::uint64_t identity);
    void collectReply(std::uint64_t identity);
    void checkResources(std::uint64_t identity);
    void finish(std::uint64_t identity, Result<ClipboardReadResult> result);

    const std::filesystem::path helper_;
    const Duration timeout_;
    const std::uint64_t memoryLimit_;
    std::optional<RunningRead> running_;
    std::uint64_t nextIdentity_ = 1;
    std::unique_ptr<TaskRunner> control_;  // last, so it ends before the state it works on
};

}  // namespace corvale
