/*
 * Starts the paste window's program and hands it out only after its first line reads "ready", so
 * later lines are its reports.
 */
#include "tests/support/PasteTarget.h"

#include <gtest/gtest.h>

namespace corvale::testing {

using namespace std::chrono_literals;

std::optional<PasteTarget> PasteTarget::start(const std::string& program) {
    auto process = ChildProcess::spawn(program, {});
    if (!process) {
        ADD_FAILURE() << "cannot start " << program << ": " << process.error().description();
        return std::nullopt;
    }
    PasteTarget target(*std::move(process));
    // No line within 20 seconds compares unequal too, so silence and a wrong first line fail
    // alike.
    if (target.nextLine(20s) != "ready") {
        ADD_FAILURE() << program << " did not come up";
        return std::nullopt;
    }
    return target;
}

std::optional<std::string> PasteTarget::nextLine(std::chrono::milliseconds patience) {
    return lines_.nextLine(patience);
}

}  // namespace corvale::testing
