#include "CorvaleCore/storage/HistoryStoragePaths.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/storage/HistoryStorageError.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ranges>
#include <vector>

namespace corvale {

namespace {

constexpr LocalizedText invalidPayloadPathText{"HistoryStoragePathsIntl", "invalidPayloadPath",
                                               "The history refers to a file outside its storage folder.",
                                               "HistoryStoragePaths: invalidPayloadPath."};
const LocalizedTextTable table{&invalidPayloadPathText};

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

bool climbsOut(std::string_view name) {
    for (const auto piece : name | std::views::split('/')) {
        if (std::string_view(piece.begin(), piece.end()) == "..") return true;
    }
    return false;
}

}  // namespace

std::filesystem::path HistoryStoragePaths::defaultBase() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::filesystem::path dataFolder = (dataHome != nullptr && dataHome[0] == '/')
                                                 ? std::filesystem::path(dataHome)
                                                 : homeFolder() / ".local" / "share";
    return dataFolder / "Corvale";
}

Result<std::filesystem::path> HistoryStoragePaths::payload(std::string_view folder, std::string_view name) const {
    if (!Uuid::parse(folder) || name.starts_with('/') || climbsOut(name)) {
        return fail(HistoryStorageError::failure(localized(invalidPayloadPathText)));
    }
    return payloadRoot() / folder / name;
}

}  // namespace corvale
