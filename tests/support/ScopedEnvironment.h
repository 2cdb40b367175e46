#pragma once

#include <optional>
#include <string>

namespace corvale::testing {

/// Sets (or, given nothing, removes) one environment variable for the life of the object and then
/// restores what was there. Only for tests that start no threads reading the environment meanwhile.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace corvale::testing
