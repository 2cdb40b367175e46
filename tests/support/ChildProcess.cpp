#include "tests/support/ChildProcess.h"

#include "CorvaleCore/platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace corvale::testing {

ProgramOutcome runToEnd(const std::string& program, const std::vector<std::string>& arguments) {
    auto child = corvale::ChildProcess::spawn(program, arguments);
    if (!child) {
        ADD_FAILURE() << child.error().message;
        return {};
    }
    ProgramOutcome outcome;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(child->output().get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        outcome.output.append(buffer, static_cast<std::size_t>(count));
    }
    outcome.exitStatus = child->waitForExit();
    return outcome;
}

}  // namespace corvale::testing
