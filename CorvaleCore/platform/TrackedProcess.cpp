#include "CorvaleCore/platform/TrackedProcess.h"

#include "CorvaleCore/runtime/DescriptorIO.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace corvale {

TrackedProcess::TrackedProcess(pid_t pid, std::uint64_t startTime, std::shared_ptr<const ProcessTable> processes)
    : pid_(pid), startTime_(startTime), processes_(std::move(processes)) {
    if (startTime_ == 0 || pid_ <= 0) {
        ended_ = true;
        return;
    }
    const long descriptor = ::syscall(SYS_pidfd_open, pid_, 0);  // close-on-exec by definition
    if (descriptor < 0) {
        // Without process descriptors (an older kernel, a sandbox that refuses them) /proc tells.
        ended_ = errno == ESRCH;
        return;
    }
    descriptor_.reset(static_cast<int>(descriptor));
    // The identifier may have been reused before the descriptor was taken: then it names another
    // process, and the one meant has ended.
    if (processes_->startTime(pid_) != startTime_) {
        ended_ = true;
        descriptor_.reset();
    }
}

bool TrackedProcess::hasEnded() const {
    if (ended_) return true;
    if (descriptor_) {
        ended_ = isReadable(descriptor_.get());
    } else {
        ended_ = processes_->startTime(pid_) != startTime_;
    }
    return ended_;
}

}  // namespace corvale
