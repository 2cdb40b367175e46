/*
 * Starts the flooding process and talks to it over its output pipe: first the line that says the
 * flood runs, later the line with its count.
 */
#include "tests/support/HostileReader.h"

#include <unistd.h>

namespace corvale::testing {

std::optional<ChildProcess> startFlood(const std::string& program, const std::string& seconds,
                                       const std::vector<std::string>& targets) {
    std::vector<std::string> arguments{seconds};
    arguments.insert(arguments.end(), targets.begin(), targets.end());
    auto flood = ChildProcess::spawn(program, arguments);
    if (!flood) return std::nullopt;
    std::string said;
    char byte = 0;
    // Reads single bytes so that nothing past this line is consumed; `floodedRequests` reads the
    // same pipe afterwards. End of output also stops the loop.
    while (said != "flooding\n" && ::read(flood->output().get(), &byte, 1) == 1)
        said += byte;
    if (said != "flooding\n") return std::nullopt;
    return *std::move(flood);
}

std::string floodedRequests(ChildProcess& flood) {
    std::string said;
    char byte = 0;
    while (::read(flood.output().get(), &byte, 1) == 1 && byte != '\n')
        said += byte;
    return said;
}

}  // namespace corvale::testing
