#pragma once

#include "CorvaleCore/platform/xdg/DesktopEntry.h"
#include "CorvaleCore/runtime/SerialQueue.h"
#include "CorvaleCore/runtime/Subscription.h"

#include <atomic>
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
/// included, earlier folders first). Reads the disk only on a serial queue of its own
/// (".desktop-entries"): the first scan starts when the catalogue is made, `index` answers at once
/// with the last complete index and has the queue check the folders (a few `stat` calls) and rescan
/// when one changed; `reload` rescans in any case. Observers learn of each new index. Safe to use
/// from any thread; `index` never waits for the disk, so the main thread may call it.
class DesktopEntryCatalog {
public:
    explicit DesktopEntryCatalog(std::vector<std::filesystem::path> dataFolders = defaultDataFolders());
    /// Stops a scan in progress and waits for the queue.
    ~DesktopEntryCatalog();
    DesktopEntryCatalog(const DesktopEntryCatalog&) = delete;
    DesktopEntryCatalog& operator=(const DesktopEntryCatalog&) = delete;

    /// `$XDG_DATA_HOME` (default ~/.local/share) followed by `$XDG_DATA_DIRS` (default
    /// /usr/local/share:/usr/share); relative paths are ignored, as the base-directory rules say.
    [[nodiscard]] static std::vector<std::filesystem::path> defaultDataFolders();

    /// The data folders whose `applications/` folders are scanned, earlier ones first.
    [[nodiscard]] const std::vector<std::filesystem::path>& dataFolders() const { return dataFolders_; }

    /// The desktop-file id of a file below an `applications/` folder: its relative path with "/"
    /// turned into "-" and without ".desktop" ("kde4/konsole.desktop" -> "kde4-konsole").
    [[nodiscard]] static std::string desktopFileId(const std::filesystem::path& relativePath);

    /// The last complete index (an empty one until the first scan ends), at once; then has the
    /// queue look whether a folder changed since.
    [[nodiscard]] std::shared_ptr<const DesktopEntryIndex> index();

    /// The index once the folders have been looked at (and rescanned when one changed, or when a
    /// reload is pending). Waits for the disk: never call it on the main thread.
    [[nodiscard]] std::shared_ptr<const DesktopEntryIndex> checkedIndex();

    /// Rescans on the queue even when no folder changed (a file rewritten in place leaves its
    /// folder's time alone). `index` answers with the previous index until the rescan ends.
    void reload();

    /// Calls `observer` on the catalogue's queue each time a new index has replaced the previous
    /// one. Ending the subscription waits for a call in progress, so the observer may use what its
    /// subscriber owns; an observer must not wait for the main thread.
    [[nodiscard]] Subscription observeIndexChanges(std::function<void()> observer);

private:
    struct FolderStamp {
        std::filesystem::path path;
        std::optional<std::filesystem::file_time_type> modified;  // nothing: the folder is missing
        bool operator==(const FolderStamp&) const = default;
    };
    struct Observers;

    // Queue only.
    [[nodiscard]] bool stampsCurrent() const;
    void check(bool rescan);
    void scan();

    const std::vector<std::filesystem::path> dataFolders_;
    const std::shared_ptr<Observers> observers_;
    std::mutex mutex_;
    std::shared_ptr<const DesktopEntryIndex> index_;  // guarded by mutex_
    std::atomic<bool> checkPending_ = false;
    std::atomic<bool> stopping_ = false;
    std::vector<FolderStamp> stamps_;  // queue only
    bool scanned_ = false;             // queue only
    SerialQueue queue_;                // last, so that it stops before the rest goes
};

}  // namespace corvale
