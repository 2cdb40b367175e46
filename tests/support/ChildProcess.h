#pragma once

#include <string>
#include <vector>

namespace corvale::testing {

/// A child process started with `posix_spawn`, its standard output captured through a pipe.
class ChildProcess {
public:
    /// Starts `arguments[0]` (a path) with `arguments`. Fails the current test when it cannot start.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    struct Outcome {
        int exitStatus = -1;  // -1 when it did not exit normally
        std::string output;
    };

    /// Reads its output to the end and waits for it to exit.
    Outcome wait();

private:
    int pid_ = -1;
    int output_ = -1;
};

}  // namespace corvale::testing
