#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

/// How a program run to its end by a test ended.
struct ProgramOutcome {
    std::optional<int> exitStatus;  // nothing when a signal ended it
    std::string output;             // everything it wrote to standard output

    bool operator==(const ProgramOutcome&) const = default;
};

/// Runs `program` with `arguments`, reads its standard output to the end and waits for it to exit.
/// Fails the current test when it cannot start.
[[nodiscard]] ProgramOutcome runToEnd(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace corvale::testing
