/*
 * Runs a portal program as a child process and talks to it in lines, commands through a pipe and
 * answers from its output. start() hands out a portal only once the child has said "ready"; a
 * failure before that is reported to the running test and gives nullopt.
 */
#include "tests/support/TestPortal.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "tests/support/ScopedEnvironment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace corvale::testing {

using namespace std::chrono_literals;

std::optional<TestPortal> TestPortal::start(const std::string& program, const std::string& busAddress,
                                            const std::vector<std::string>& arguments) {
    int ends[2];
    // Close-on-exec keeps the write end out of the program, which would otherwise hold its own
    // input open and never see it end.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make the portal's input pipe";
        return std::nullopt;
    }
    FileDescriptor read(ends[0]);
    FileDescriptor write(ends[1]);
    // Must be in place before the spawn, and is undone when start returns.
    const ScopedEnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS", busAddress);
    auto process = ChildProcess::spawn(program, arguments, ChildProcess::Output::pipe, std::nullopt, read.get());
    if (!process) {
        ADD_FAILURE() << "cannot start " << program << ": " << process.error().description();
        return std::nullopt;
    }
    TestPortal portal(*std::move(process), std::move(write));
    // An empty optional also differs from "ready", so no line at all fails like a wrong one.
    if (portal.nextLine(20s) != "ready") {
        ADD_FAILURE() << program << " did not come up";
        return std::nullopt;
    }
    return portal;
}

std::optional<std::string> TestPortal::nextLine(std::chrono::milliseconds patience) {
    return lines_.nextLine(patience);
}

void TestPortal::send(const std::string& command) {
    const std::string line = command + "\n";
    EXPECT_TRUE(writeAll(input_.get(), ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()),
                         "write to the portal"));
}

}  // namespace corvale::testing
