#pragma once

#include "CorvaleCore/platform/ChildProcess.h"

#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

/// Starts the hostile reader `program` (tests/hostile-reader) flooding the owner of CLIPBOARD with
/// requests for `targets` for `seconds`; returns once the flood runs, nothing when the reader
/// could not start. It stays connected after the flood until the process object goes away.
[[nodiscard]] std::optional<ChildProcess> startFlood(const std::string& program, const std::string& seconds,
                                                     const std::vector<std::string>& targets);

/// The number of requests the flood sent, once it has ended.
[[nodiscard]] std::string floodedRequests(ChildProcess& flood);

}  // namespace corvale::testing
