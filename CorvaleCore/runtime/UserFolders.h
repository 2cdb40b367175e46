#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace corvale {

/// The user's home folder: $HOME when it is an absolute path, else the home folder of the password
/// database's entry for the user, else "/". Any thread.
[[nodiscard]] std::filesystem::path homeFolder();

/// An XDG base folder: the value of the environment variable `variable` ("XDG_CONFIG_HOME") when
/// it is an absolute path, else `fallbackInHome` (".config") in the home folder; an unset, empty or
/// relative value counts as absent, as the XDG base-directory rules say. Any thread.
[[nodiscard]] std::filesystem::path xdgBaseFolder(std::string_view variable,
                                                  const std::filesystem::path& fallbackInHome);

/// An XDG search path: the absolute folders of the colon-separated environment variable `variable`
/// ("XDG_DATA_DIRS"), in order, else of `fallback` ("/usr/local/share:/usr/share") when the
/// variable is unset or empty; relative entries are skipped, as the XDG base-directory rules say.
[[nodiscard]] std::vector<std::filesystem::path> xdgSearchFolders(std::string_view variable, std::string_view fallback);

}  // namespace corvale
