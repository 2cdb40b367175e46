#include "tests/support/ChildProcess.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvale::testing {

namespace {

/// Everything left to read from `descriptor` as text, or why it cannot be read.
std::string remainingText(int descriptor, const std::string& context) {
    auto bytes = readAll(descriptor, context);
    if (!bytes) return bytes.error().message;
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, const ProgramOutcome& outcome) {
    if (outcome.exitStatus)
        stream << "exited with " << *outcome.exitStatus;
    else
        stream << "ended without an exit status";
    if (!outcome.output.empty()) stream << "; wrote: " << outcome.output;
    if (!outcome.errors.empty()) stream << "; errors: " << outcome.errors;
    return stream;
}

ProgramOutcome runToEnd(const std::string& program, const std::vector<std::string>& arguments) {
    // Standard error goes to an anonymous file, read once the program has ended, so that neither of
    // its two outputs can fill up while the other is read.
    const FileDescriptor errors(::memfd_create("errors", MFD_CLOEXEC));
    if (!errors) return {std::nullopt, {}, "no file for the errors of " + program + ": " + std::strerror(errno)};
    auto child = corvale::ChildProcess::spawn(program, arguments, corvale::ChildProcess::Output::pipe, errors.get());
    if (!child) return {std::nullopt, {}, child.error().message};
    ProgramOutcome outcome;
    outcome.output = remainingText(child->output().get(), "read the output of " + program);
    outcome.exitStatus = child->waitForExit();
    ::lseek(errors.get(), 0, SEEK_SET);
    outcome.errors = remainingText(errors.get(), "read the errors of " + program);
    return outcome;
}

}  // namespace corvale::testing
