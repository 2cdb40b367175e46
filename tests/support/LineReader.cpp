/*
 * Cuts a pipe's bytes into lines, keeping whatever follows a newline in pending_ for the next
 * call.
 */
#include "tests/support/LineReader.h"

#include <poll.h>
#include <unistd.h>

namespace corvale::testing {

std::optional<std::string> LineReader::nextLine(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        // Buffered lines come before the deadline check, so they are returned even with zero
        // patience.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() < 0) return std::nullopt;
        pollfd watched{descriptor_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides
        // whether to stop.
        if (::poll(&watched, 1, static_cast<int>(remaining.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
        // An unfinished last line stays in pending_ and is not returned.
        if (count <= 0) return std::nullopt;  // it ended
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace corvale::testing
