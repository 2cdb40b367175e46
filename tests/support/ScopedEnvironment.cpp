/*
 * Saves a variable's value, or its absence, on construction and puts it back on destruction;
 * `assign` does both, taking an empty optional as removal.
 */
#include "tests/support/ScopedEnvironment.h"

#include <cstdlib>

namespace corvale::testing {

namespace {

void assign(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // Copied at once, since changing the variable may invalidate the pointer.
    if (const char* current = std::getenv(name_.c_str())) saved_ = current;
    assign(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { assign(name_, saved_); }

}  // namespace corvale::testing
