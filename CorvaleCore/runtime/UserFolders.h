#pragma once

#include <filesystem>
#include <string_view>

namespace corvale {

/// The user's home folder: $HOME when it is an absolute path, else the home folder of the password
/// database's entry for the user, else "/". Any thread.
[[nodiscard]] std::filesystem::path homeFolder();

/// An XDG base folder: the value of the environment variable `variable` ("XDG_CONFIG_HOME") when
/// it is an absolute path, else `fallbackInHome` (".config") in the home folder; an unset, empty or
/// relative value counts as absent, as the XDG base-directory rules say. Any thread.
[[nodiscard]] std::filesystem::path xdgBaseFolder(std::string_view variable,
                                                  const std::filesystem::path& fallbackInHome);

}  // namespace corvale
