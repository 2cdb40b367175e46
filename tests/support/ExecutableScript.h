#pragma once

#include <filesystem>
#include <string_view>

namespace corvale::testing {

/// Writes a /bin/sh script with `body` to `path` and makes it executable by its owner: a stand-in
/// program for tests that start programs.
void writeExecutableScript(const std::filesystem::path& path, std::string_view body);

}  // namespace corvale::testing
