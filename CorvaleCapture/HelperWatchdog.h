#pragma once

#include <sys/types.h>
#include <chrono>

namespace corvale {

/// Kills the helper process with SIGKILL when its parent goes away (it is re-parented, so its
/// parent process identifier changes) or when it has run past its lifetime, checking at once and
/// then every `period` on a thread of its own. Once started it runs until the process ends.
void startHelperWatchdog(pid_t parent, std::chrono::steady_clock::time_point deadline,
                         std::chrono::milliseconds period);

}  // namespace corvale
