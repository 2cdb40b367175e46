#pragma once

#include "CorvaleCore/platform/ChildProcess.h"
#include "tests/support/LineReader.h"

#include <chrono>
#include <optional>
#include <string>

namespace corvale::testing {

/// The test application window `corvale-paste-target` (tests/paste-target), started on $DISPLAY:
/// it takes the input focus and prints "pasted <text>" for every Control+V it receives.
class PasteTarget {
public:
    /// Starts `program` and waits until its window is up and focused. Fails the current test and
    /// answers nothing when it does not come up.
    [[nodiscard]] static std::optional<PasteTarget> start(const std::string& program);

    [[nodiscard]] pid_t pid() const { return process_.pid(); }

    /// The next line it prints, waiting `patience` at most; nothing when none came.
    [[nodiscard]] std::optional<std::string> nextLine(std::chrono::milliseconds patience);

private:
    explicit PasteTarget(ChildProcess process) : process_(std::move(process)), lines_(process_.output().get()) {}

    ChildProcess process_;
    LineReader lines_;
};

}  // namespace corvale::testing
