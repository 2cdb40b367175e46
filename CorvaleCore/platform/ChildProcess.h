#pragma once

#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Result.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

/// A child process started with `posix_spawn` whose standard output comes back through a pipe and
/// whose standard error goes to /dev/null. The child leads a process group of its own, so killing
/// it also kills anything it started, and nothing it left behind can keep the pipe open. The child
/// is killed and reaped when the object goes away, so it never outlives its owner nor lingers as a
/// zombie. Used by one thread at a time; `outputDescriptor` may be read on another.
class ChildProcess {
public:
    /// Starts `executable` with `arguments` (not including the program name, which is the
    /// executable's path). Fails with the POSIX error of the launch.
    [[nodiscard]] static Result<ChildProcess> spawn(const std::filesystem::path& executable,
                                                    const std::vector<std::string>& arguments);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    [[nodiscard]] pid_t pid() const { return pid_; }

    /// The read end of the child's standard output. The owner may take it away (`release`).
    [[nodiscard]] FileDescriptor& output() { return output_; }

    /// The child's resident memory in bytes, read from /proc; nothing once it has exited.
    [[nodiscard]] std::optional<std::uint64_t> residentMemoryBytes() const;

    /// Waits until the child exits on its own and reaps it. Its exit status, or nothing when a
    /// signal ended it.
    [[nodiscard]] std::optional<int> waitForExit();

    /// Kills the child's whole process group with SIGKILL and reaps the child. Does nothing once
    /// the child has been reaped.
    void killAndReap();

private:
    ChildProcess(pid_t pid, FileDescriptor output) : pid_(pid), output_(std::move(output)) {}

    pid_t pid_ = -1;
    FileDescriptor output_;
};

}  // namespace corvale
