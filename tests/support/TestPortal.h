#pragma once

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "tests/support/LineReader.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

/// The tests' global-shortcuts portal (`corvale-test-portal`, tests/test-portal) serving on the bus
/// at a given address: what it reports line by line, and the commands it takes on its standard
/// input. Stopped when the object goes.
class TestPortal {
public:
    /// Starts `program` with `arguments` on the bus at `busAddress` and waits until it serves. Fails
    /// the current test and answers nothing when it does not come up.
    [[nodiscard]] static std::optional<TestPortal> start(const std::string& program, const std::string& busAddress,
                                                         const std::vector<std::string>& arguments = {});

    /// The next line it prints ("bound …", "configure …", "closed …"), waiting `patience` at most.
    [[nodiscard]] std::optional<std::string> nextLine(std::chrono::milliseconds patience);

    /// Sends it a command ("activate menu", "rebind menu=…").
    void send(const std::string& command);

private:
    TestPortal(ChildProcess process, FileDescriptor input)
        : process_(std::move(process)), input_(std::move(input)), lines_(process_.output().get()) {}

    ChildProcess process_;
    FileDescriptor input_;
    LineReader lines_;
};

}  // namespace corvale::testing
