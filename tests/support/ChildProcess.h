#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace corvale::testing {

/// How a program run to its end by a test ended.
struct ProgramOutcome {
    std::optional<int> exitStatus;  // nothing when a signal ended it or it could not start
    std::string output;             // everything it wrote to standard output
    std::string errors;             // everything it wrote to standard error, or why it could not start

    bool operator==(const ProgramOutcome&) const = default;
};

/// The outcome as a failure message shows it: the exit, then what the program wrote.
std::ostream& operator<<(std::ostream& stream, const ProgramOutcome& outcome);

/// Runs `program` with `arguments`, reads its standard output and standard error to the end and waits
/// for it to exit. A program that cannot start ends with no exit status and the reason as its errors;
/// the test decides whether that fails it, since a look that is tried again may meet it.
[[nodiscard]] ProgramOutcome runToEnd(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace corvale::testing
