#include "CorvaleCore/runtime/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace corvale {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

std::filesystem::path xdgBaseFolder(std::string_view variable, const std::filesystem::path& fallbackInHome) {
    const char* value = std::getenv(std::string(variable).c_str());
    if (value != nullptr && value[0] == '/') return value;
    return homeFolder() / fallbackInHome;
}

}  // namespace corvale
