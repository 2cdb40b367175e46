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

/// A child process started with `posix_spawn` whose standard output comes back through a pipe (or
/// goes to /dev/null), whose standard input and standard error are /dev/null unless the caller gives
/// them descriptors of its own. The child leads a process
/// group of its own, so killing it also kills anything it started, nothing it left behind can keep
/// the pipe open, and the signals of a terminal's foreground group do not reach it. The child is
/// killed and reaped when the object goes away, so it never outlives its owner nor lingers as a
/// zombie, unless the owner `detach`es it. Used by one thread at a time; `output` may be read on
/// another.
class ChildProcess {
public:
    /// Where the child's standard output goes.
    enum class Output { pipe, discarded };

    /// Starts `executable` with `arguments` (not including the program name, which is the
    /// executable's path). Its standard error goes to `errors` when given (a file or pipe that the
    /// caller keeps open until the call returns), else to /dev/null; its standard input likewise comes
    /// from `input` when given. Fails with the POSIX error of the launch.
    [[nodiscard]] static Result<ChildProcess> spawn(const std::filesystem::path& executable,
                                                    const std::vector<std::string>& arguments,
                                                    Output output = Output::pipe,
                                                    std::optional<int> errors = std::nullopt,
                                                    std::optional<int> input = std::nullopt);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    [[nodiscard]] pid_t pid() const { return pid_; }

    /// The read end of the child's standard output (none when it is discarded). The owner may take
    /// it away (`release`).
    [[nodiscard]] FileDescriptor& output() { return output_; }

    /// The child's resident memory in bytes, read from /proc; nothing once it has exited.
    [[nodiscard]] std::optional<std::uint64_t> residentMemoryBytes() const;

    /// Waits until the child exits on its own and reaps it. Its exit status, or nothing when a
    /// signal ended it.
    [[nodiscard]] std::optional<int> waitForExit();

    /// Whether the child still runs, without waiting: a child that has exited is reaped now.
    [[nodiscard]] bool isRunning();

    /// Kills the child's whole process group with SIGKILL and reaps the child. Does nothing once
    /// the child has been reaped.
    void killAndReap();

    /// Lets the child run on after the object goes away: the object forgets it, neither killing nor
    /// reaping it. For a child meant to outlive this process, which the system reaps once this
    /// process has exited.
    void detach();

private:
    ChildProcess(pid_t pid, FileDescriptor output) : pid_(pid), output_(std::move(output)) {}

    pid_t pid_ = -1;
    FileDescriptor output_;
};

/// Whether `path` is a regular file (links followed) that this process may execute.
[[nodiscard]] bool isExecutableFile(const std::filesystem::path& path);

/// Starts `executable` with `arguments` to run on its own, as a desktop launch does: not as a child
/// of this process (a shell starts it in the background and exits at once; the shell is reaped
/// here), with standard input, output and error on /dev/null, so that nothing is ever left for this
/// process to reap, however long the program runs. Waits for that shell, a few milliseconds: call it
/// off the main thread. Fails when `executable` is no executable file or the shell cannot start.
[[nodiscard]] Result<void> startDetached(const std::filesystem::path& executable,
                                         const std::vector<std::string>& arguments);

}  // namespace corvale
