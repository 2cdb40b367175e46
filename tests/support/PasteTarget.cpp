/*
 * Runs the paste window as a child process and turns its output into lines. `start` waits for the
 * line "ready" through the same `nextLine` that tests use later, so bytes read beyond that line
 * stay buffered in the object.
 */
#include "tests/support/PasteTarget.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace corvale::testing {

using namespace std::chrono_literals;

std::optional<PasteTarget> PasteTarget::start(const std::string& program) {
    auto process = ChildProcess::spawn(program, {});
    if (!process) {
        ADD_FAILURE() << "cannot start " << program << ": " << process.error().description();
        return std::nullopt;
    }
    PasteTarget target(*std::move(process));
    if (target.nextLine(20s) != "ready") {
        ADD_FAILURE() << program << " did not come up";
        return std::nullopt;
    }
    return target;
}

std::optional<std::string> PasteTarget::nextLine(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        // Buffered lines go first: after reading "ready\npasted a\n" the next call returns "pasted
        // a" without polling.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() < 0) return std::nullopt;
        pollfd descriptor{process_.output().get(), POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline decides whether to
        // give up.
        if (::poll(&descriptor, 1, static_cast<int>(remaining.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::read(descriptor.fd, buffer, sizeof buffer);
        if (count <= 0) return std::nullopt;  // it ended
        // May hold part of a line or several; the loop looks for the line feed again.
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace corvale::testing
