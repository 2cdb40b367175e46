/*
 * Resolves the default base folder and turns stored payload references into file paths. The
 * payload checks look at the text alone and run before anything is joined.
 */
#include "CorvaleCore/storage/HistoryStoragePaths.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/UserFolders.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/storage/HistoryStorageError.h"

#include <ranges>
#include <vector>

namespace corvale {

namespace {

constexpr LocalizedText invalidPayloadPathText{"HistoryStoragePathsIntl", "invalidPayloadPath",
                                               "The history refers to a file outside its storage folder.",
                                               "HistoryStoragePaths: invalidPayloadPath."};
const LocalizedTextTable table{&invalidPayloadPathText};

// Compares whole pieces, so "..data" passes while "a/../b" is refused even though it would stay
// inside.
bool climbsOut(std::string_view name) {
    for (const auto piece : name | std::views::split('/')) {
        if (std::string_view(piece.begin(), piece.end()) == "..") return true;
    }
    return false;
}

}  // namespace

std::filesystem::path HistoryStoragePaths::defaultBase() {
    return xdgBaseFolder("XDG_DATA_HOME", std::filesystem::path(".local") / "share") / "Corvale";
}

Result<std::filesystem::path> HistoryStoragePaths::payload(std::string_view folder, std::string_view name) const {
    // The leading slash must be refused before the join: `/` on paths drops the left side when the
    // right one is absolute.
    if (!Uuid::parse(folder) || name.starts_with('/') || climbsOut(name)) {
        return fail(HistoryStorageError::failure(localized(invalidPayloadPathText)));
    }
    return payloadRoot() / folder / name;
}

}  // namespace corvale
