/*
 * Answers for one application through its key and passes activation on to the workspace. The
 * workspace is held weakly, so a handle that outlives it does not keep it alive; the application
 * then counts as inactive and activate() returns false.
 */
#include "CorvaleCore/platform/x11/X11RunningApplication.h"

#include "CorvaleCore/platform/x11/X11Workspace.h"

namespace corvale::x11 {

X11RunningApplication::X11RunningApplication(ApplicationKey key, std::optional<std::string> identity,
                                             std::shared_ptr<const TrackedProcess> process,
                                             std::weak_ptr<X11Workspace> workspace)
    : key_(std::move(key)),
      identity_(std::move(identity)),
      process_(std::move(process)),
      workspace_(std::move(workspace)) {}

// The scan's flag counts only without a tracked process.
bool X11RunningApplication::isTerminated() const { return process_ ? process_->hasEnded() : gone_; }

bool X11RunningApplication::isActive() const {
    const auto workspace = workspace_.lock();
    return workspace && workspace->isFront(key_);
}

bool X11RunningApplication::activate() {
    const auto workspace = workspace_.lock();
    return workspace && workspace->activate(*this);
}

}  // namespace corvale::x11
