/*
 * Finds the user's folders from environment variables, which count only when absolute, with
 * fallbacks that rest on the home folder or a given list.
 */
#include "CorvaleCore/runtime/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ranges>
#include <string>
#include <vector>

namespace corvale {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing entry is also reported as 0, but with `found` left null.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        // `pw_dir` points into `buffer`, so the path is built before that is freed.
        return found->pw_dir;
    }
    return "/";
}

std::filesystem::path xdgBaseFolder(std::string_view variable, const std::filesystem::path& fallbackInHome) {
    const char* value = std::getenv(std::string(variable).c_str());
    if (value != nullptr && value[0] == '/') return value;
    return homeFolder() / fallbackInHome;
}

std::vector<std::filesystem::path> xdgSearchFolders(std::string_view variable, std::string_view fallback) {
    const char* value = std::getenv(std::string(variable).c_str());
    const std::string_view list = (value != nullptr && value[0] != '\0') ? std::string_view(value) : fallback;
    std::vector<std::filesystem::path> folders;
    for (const auto piece : list | std::views::split(':')) {
        // "/a::b:/c" gives "/a" and "/c". A set variable with no absolute entry gives an empty
        // list, not the fallback.
        const std::string_view folder(piece.begin(), piece.end());
        if (folder.starts_with('/')) folders.emplace_back(folder);
    }
    return folders;
}

}  // namespace corvale
