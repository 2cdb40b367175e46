#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace corvale::testing {

/// The lines that a program a test started writes to a pipe, one at a time, for the tests' helper
/// programs that report what they do line by line. Does not own the descriptor.
class LineReader {
public:
    explicit LineReader(int descriptor) : descriptor_(descriptor) {}

    /// The next line, without its newline, waiting `patience` at most; nothing when none came in
    /// time or the writer ended.
    [[nodiscard]] std::optional<std::string> nextLine(std::chrono::milliseconds patience);

private:
    int descriptor_;
    std::string pending_;
};

}  // namespace corvale::testing
