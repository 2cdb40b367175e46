#pragma once

#include "CorvaleCore/platform/xdg/DesktopEntry.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvale {

/// A scanned set of application desktop entries with the lookups that identity resolution needs.
/// Immutable once built, so it can be shared between threads.
class DesktopEntryIndex {
public:
    /// `entries` in precedence order: an id already present masks later entries of the same id.
    /// Hidden entries mask without being listed. `programPath` resolves a bare program name the way
    /// launching would (the PATH search), or nothing when it is not installed.
    DesktopEntryIndex(std::vector<DesktopEntry> entries,
                      const std::function<std::optional<std::filesystem::path>(std::string_view)>& programPath);

    [[nodiscard]] const std::vector<DesktopEntry>& entries() const { return entries_; }

    /// The entry with exactly this id.
    [[nodiscard]] const DesktopEntry* entry(std::string_view id) const;

    /// The entry whose `StartupWMClass` is `wmClass` (exactly, else without regard to case).
    [[nodiscard]] const DesktopEntry* entryForStartupWMClass(std::string_view wmClass) const;

    /// The entry whose id, or the last dot-separated part of it ("KeePassXC" of
    /// "org.keepassxc.KeePassXC"), equals `name` without regard to case.
    [[nodiscard]] const DesktopEntry* entryNamed(std::string_view name) const;

    /// The entry whose `Exec` program is `executable`: the same path (as found on PATH, or with
    /// symbolic links resolved), else the same file name. Interpreters and launchers (sh, env,
    /// python3, flatpak...) match nothing, since they stand for many applications.
    [[nodiscard]] const DesktopEntry* entryForExecutable(const std::filesystem::path& executable) const;

private:
    void addProgramKeys(std::size_t index,
                        const std::function<std::optional<std::filesystem::path>(std::string_view)>& programPath);
    [[nodiscard]] const DesktopEntry* lookUp(const std::unordered_map<std::string, std::size_t>& map,
                                             const std::string& key) const;

    std::vector<DesktopEntry> entries_;
    std::unordered_map<std::string, std::size_t> byId_;
    std::unordered_map<std::string, std::size_t> byWMClass_;
    std::unordered_map<std::string, std::size_t> byLowerWMClass_;
    std::unordered_map<std::string, std::size_t> byLowerName_;
    std::unordered_map<std::string, std::size_t> byProgramPath_;
    std::unordered_map<std::string, std::size_t> byProgramName_;
};

/// The application desktop entries of the XDG data folders (`applications/` below each, subfolders
/// included, earlier folders first). Scans lazily and keeps the result until a scanned folder
/// changes (checked with a few `stat` calls per lookup) or `reload` is called. Safe to use from any
/// thread.
class DesktopEntryCatalog {
public:
    explicit DesktopEntryCatalog(std::vector<std::filesystem::path> dataFolders = defaultDataFolders());

    /// `$XDG_DATA_HOME` (default ~/.local/share) followed by `$XDG_DATA_DIRS` (default
    /// /usr/local/share:/usr/share); relative paths are ignored, as the base-directory rules say.
    [[nodiscard]] static std::vector<std::filesystem::path> defaultDataFolders();

    /// The desktop-file id of a file below an `applications/` folder: its relative path with "/"
    /// turned into "-" and without ".desktop" ("kde4/konsole.desktop" -> "kde4-konsole").
    [[nodiscard]] static std::string desktopFileId(const std::filesystem::path& relativePath);

    /// The current index, rescanned first when a folder changed.
    [[nodiscard]] std::shared_ptr<const DesktopEntryIndex> index();

    /// Forgets the scanned entries; the next `index` scans again.
    void reload();

private:
    struct FolderStamp {
        std::filesystem::path path;
        std::optional<std::filesystem::file_time_type> modified;  // nothing: the folder is missing
        bool operator==(const FolderStamp&) const = default;
    };
    [[nodiscard]] bool stampsCurrent() const;
    void scan();

    const std::vector<std::filesystem::path> dataFolders_;
    std::mutex mutex_;
    std::shared_ptr<const DesktopEntryIndex> index_;
    std::vector<FolderStamp> stamps_;
};

}  // namespace corvale
