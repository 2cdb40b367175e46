/*
 * Keeps a searchable index of the installed desktop entries and rebuilds it when their folders
 * change. Checks and scans run as blocks on one queue; a scan reads the files, builds a new
 * immutable index, publishes it under a mutex and then calls the observers. Callers get a shared
 * pointer, so an index they hold stays valid after a newer one replaces it. Folder modification
 * times recorded by the last scan decide whether an ordinary check has anything to do, while a
 * reload scans regardless.
 */
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"

#include "CorvaleCore/runtime/AsciiText.h"
#include "CorvaleCore/runtime/UserFolders.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <map>
#include <ranges>
#include <set>
#include <system_error>

namespace corvale {
namespace {

namespace fs = std::filesystem;

// Programs that run other programs: matching a process by them would name the wrong application.
constexpr std::array launchers{"sh",         "bash",     "dash",     "zsh",     "env",      "flatpak",
                               "snap",       "perl",     "ruby",     "java",    "node",     "gjs",
                               "wine",       "mono",     "xdg-open", "gio",     "exo-open", "kioclient",
                               "kioclient5", "kde-open", "python",   "python2", "python3"};

bool isLauncher(std::string_view name) {
    if (name.starts_with("python")) return true;  // python3.11 and the like
    return std::ranges::find(launchers, name) != launchers.end();
}

std::optional<fs::file_time_type> modificationTime(const fs::path& path) {
    std::error_code error;
    const auto time = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    return time;
}

}  // namespace

DesktopEntryIndex::DesktopEntryIndex(std::vector<DesktopEntry> entries,
                                     const std::function<std::optional<fs::path>(std::string_view)>& programPath) {
    std::set<std::string, std::less<>> taken;
    for (DesktopEntry& entry : entries) {
        // The id is claimed before the entry is judged, so a hidden entry, or one whose TryExec
        // program is missing, still blocks later entries of the same id. This is how a file in an
        // earlier folder masks one in a later folder.
        if (!taken.insert(entry.id).second || entry.hidden) continue;
        if (!entry.tryExec.empty() && !programPath(entry.tryExec)) continue;  // not installed
        entries_.push_back(std::move(entry));
    }
    // Menus leave NoDisplay entries out; when an entry shown in menus shares a key with one of
    // them, the shown one is what the user knows, so it is indexed first.
    std::vector<std::size_t> order(entries_.size());
    for (std::size_t index = 0; index < order.size(); ++index)
        order[index] = index;
    // Positions are reordered, not the entries, because the maps store positions in entries_. The
    // stable partition keeps the order of precedence within the shown and the NoDisplay entries.
    std::ranges::stable_partition(order, [&](std::size_t index) { return !entries_[index].noDisplay; });
    for (const std::size_t index : order) {
        const DesktopEntry& entry = entries_[index];
        // emplace leaves an existing key alone, so in every map here the entry indexed first keeps
        // a key that several share.
        byId_.emplace(entry.id, index);
        if (!entry.startupWMClass.empty()) {
            byWMClass_.emplace(entry.startupWMClass, index);
            byLowerWMClass_.emplace(asciiLowercased(entry.startupWMClass), index);
        }
        byLowerName_.emplace(asciiLowercased(entry.id), index);
        // "org.gnome.gedit" can be found by its whole id and by "gedit", both in lower case.
        const std::size_t dot = entry.id.rfind('.');
        if (dot != std::string::npos) byLowerName_.emplace(asciiLowercased(entry.id.substr(dot + 1)), index);
        addProgramKeys(index, programPath);
    }
}

void DesktopEntryIndex::addProgramKeys(std::size_t index,
                                       const std::function<std::optional<fs::path>(std::string_view)>& programPath) {
    const std::optional<std::string> program = execProgram(entries_[index].exec);
    if (!program) return;
    const fs::path programName = fs::path(*program).filename();
    if (programName.empty() || isLauncher(programName.native())) return;
    // Added before the path is looked up, so a program that is not found on disk can still be
    // matched by its file name.
    byProgramName_.emplace(programName.native(), index);
    const std::optional<fs::path> path = programPath(*program);
    if (!path) return;
    byProgramPath_.emplace(path->native(), index);
    std::error_code error;
    // A running process shows the file behind any links, while Exec may name the link, so both
    // paths become keys.
    const fs::path resolved = fs::canonical(*path, error);
    // A symbolic link into a launcher (/snap/bin/x -> /usr/bin/snap) says nothing about the program.
    if (!error && !isLauncher(resolved.filename().native())) byProgramPath_.emplace(resolved.native(), index);
}

const DesktopEntry* DesktopEntryIndex::lookUp(const std::unordered_map<std::string, std::size_t>& map,
                                              const std::string& key) const {
    // The pointer leads into entries_, so it may be used only while the index is alive; callers
    // must keep their shared pointer to it.
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &entries_[found->second];
}

const DesktopEntry* DesktopEntryIndex::entry(std::string_view id) const { return lookUp(byId_, std::string(id)); }

const DesktopEntry* DesktopEntryIndex::entryForStartupWMClass(std::string_view wmClass) const {
    if (wmClass.empty()) return nullptr;
    // The exact spelling is tried first, so two entries whose classes differ only in case can
    // still be told apart.
    if (const DesktopEntry* exact = lookUp(byWMClass_, std::string(wmClass))) return exact;
    return lookUp(byLowerWMClass_, asciiLowercased(wmClass));
}

const DesktopEntry* DesktopEntryIndex::entryNamed(std::string_view name) const {
    if (name.empty()) return nullptr;
    return lookUp(byLowerName_, asciiLowercased(name));
}

const DesktopEntry* DesktopEntryIndex::entryForExecutable(const fs::path& executable) const {
    if (executable.empty()) return nullptr;
    // A full path is stronger evidence than a file name, so it is asked first. The name then
    // catches copies in other places, such as /opt/x/gedit for an entry that runs gedit.
    if (const DesktopEntry* byPath = lookUp(byProgramPath_, executable.native())) return byPath;
    const fs::path name = executable.filename();
    // Launchers are refused here as they are when keys are added, so an interpreter's name cannot
    // stand for one of the programs it runs.
    if (name.empty() || isLauncher(name.native())) return nullptr;
    return lookUp(byProgramName_, name.native());
}

// Owned through a shared pointer, apart from the catalogue, so that a subscription can hold a weak
// reference and be ended after the catalogue is gone.
struct DesktopEntryCatalog::Observers {
    // Held while observers are called, so that ending a subscription waits for a call in progress;
    // recursive, so that an observer may end a subscription itself.
    std::recursive_mutex mutex;
    std::map<std::uint64_t, std::function<void()>> observers;
    std::uint64_t nextIdentifier = 0;
};

DesktopEntryCatalog::DesktopEntryCatalog(std::vector<fs::path> dataFolders)
    : dataFolders_(std::move(dataFolders)),
      observers_(std::make_shared<Observers>()),
      index_(std::make_shared<const DesktopEntryIndex>(std::vector<DesktopEntry>{}, programOnPath)),
      queue_(".desktop-entries") {
    // Until this first scan is done, index() returns the empty index made above, never a null
    // pointer.
    queue_.async([this] { check(true); });
}

// A check that has not begun then returns at once, and a scan in progress gives up before its next
// file.
DesktopEntryCatalog::~DesktopEntryCatalog() { stopping_ = true; }

std::vector<fs::path> DesktopEntryCatalog::defaultDataFolders() {
    // The user's own folder comes first, and since the index keeps the first entry of each id, it
    // overrides the system folders.
    std::vector<fs::path> folders{xdgBaseFolder("XDG_DATA_HOME", fs::path(".local") / "share")};
    std::ranges::move(xdgSearchFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), std::back_inserter(folders));
    return folders;
}

std::string DesktopEntryCatalog::desktopFileId(const fs::path& relativePath) {
    std::string id = relativePath.generic_string();
    if (id.ends_with(".desktop")) id.resize(id.size() - std::string_view(".desktop").size());
    // Subfolders become part of the id: "kde4/konsole.desktop" gives "kde4-konsole".
    std::ranges::replace(id, '/', '-');
    return id;
}

std::shared_ptr<const DesktopEntryIndex> DesktopEntryCatalog::index() {
    std::shared_ptr<const DesktopEntryIndex> current;
    {
        std::lock_guard lock(mutex_);
        current = index_;
    }
    // Answers at once with the index at hand; a change on disk shows up in a later call. The flag
    // folds a burst of calls into a single queued check.
    if (!checkPending_.exchange(true)) {
        queue_.async([this] {
            // Cleared before the check, not after it, so a call that arrives while the check runs
            // queues another one and a change made in the meantime is not missed.
            checkPending_ = false;
            check(false);
        });
    }
    return current;
}

std::shared_ptr<const DesktopEntryIndex> DesktopEntryCatalog::checkedIndex() {
    // Waits until the check, and any scan it needs, has finished, so the index returned below
    // reflects it.
    queue_.sync([this] { check(false); });
    std::lock_guard lock(mutex_);
    return index_;
}

void DesktopEntryCatalog::reload() {
    // Scans even when the stamps match: editing a file in place does not alter its folder's
    // modification time, so an ordinary check would not notice it.
    queue_.async([this] { check(true); });
}

Subscription DesktopEntryCatalog::observeIndexChanges(std::function<void()> observer) {
    std::lock_guard lock(observers_->mutex);
    const std::uint64_t identifier = observers_->nextIdentifier++;
    observers_->observers.emplace(identifier, std::move(observer));
    return Subscription([weakObservers = std::weak_ptr<Observers>(observers_), identifier] {
        if (const auto observers = weakObservers.lock()) {
            std::lock_guard lock(observers->mutex);
            observers->observers.erase(identifier);
        }
    });
}

bool DesktopEntryCatalog::stampsCurrent() const {
    // A missing folder has no time, and two missing times compare equal, so it counts as unchanged
    // until it appears.
    return std::ranges::all_of(stamps_,
                               [](const FolderStamp& stamp) { return modificationTime(stamp.path) == stamp.modified; });
}

void DesktopEntryCatalog::check(bool rescan) {
    // scanned_ is needed because stamps_ is empty before the first scan, and all_of is true for an
    // empty list. The stamps come last since comparing them reads the disk.
    if (stopping_ || (!rescan && scanned_ && stampsCurrent())) return;
    scan();
}

void DesktopEntryCatalog::scan() {
    const std::string locale = messagesLocale();
    std::vector<DesktopEntry> entries;
    std::vector<FolderStamp> stamps;
    for (const fs::path& dataFolder : dataFolders_) {
        const fs::path root = dataFolder / "applications";
        // Taken before the walk, so a file added to this folder while the scan runs leaves an
        // outdated stamp and the next check scans again. A missing folder is recorded as well, so
        // that its creation is noticed.
        stamps.push_back({root, modificationTime(root)});
        if (!stamps.back().modified) continue;
        std::vector<std::pair<std::string, fs::path>> files;
        std::error_code error;
        for (auto walker = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
             !error && walker != fs::recursive_directory_iterator(); walker.increment(error)) {
            const fs::directory_entry& item = *walker;
            std::error_code typeError;
            if (item.is_directory(typeError)) {
                // Each subfolder needs its own stamp, because a folder's time changes with its
                // direct contents, not with what lies deeper.
                stamps.push_back({item.path(), modificationTime(item.path())});
            } else if (item.path().extension() == ".desktop") {
                files.emplace_back(desktopFileId(item.path().lexically_relative(root)), item.path());
            }
        }
        // Directory order is arbitrary; sorting makes the choice between equal ids within one data
        // folder repeatable.
        std::ranges::sort(files);
        // Ties on the id are settled by path: "a/b.desktop" and "a-b.desktop" both have the id
        // "a-b", and paths compare part by part, so the one in folder "a" comes first and wins.
        for (const auto& [id, path] : files) {
            if (stopping_) return;  // the catalogue is going away; a partial index is no index
            const std::optional<std::string> text = readDesktopFile(path);
            if (!text) continue;
            if (std::optional<DesktopEntry> entry = parseDesktopEntry(*text, id, locale))
                entries.push_back(std::move(*entry));
        }
    }
    // Built before the lock is taken, so that readers wait just for the exchange of a pointer.
    auto index = std::make_shared<const DesktopEntryIndex>(std::move(entries), programOnPath);
    {
        std::lock_guard lock(mutex_);
        index_ = std::move(index);
    }
    // Replaced only after a complete scan; one that was broken off leaves the old stamps in place.
    // The new index is already published when the observers run, so an observer that calls index()
    // gets it.
    stamps_ = std::move(stamps);
    scanned_ = true;
    std::lock_guard lock(observers_->mutex);
    // The identifiers are copied because an observer may add or end subscriptions, which changes
    // the map during the loop.
    std::vector<std::uint64_t> identifiers;
    for (const auto& [identifier, observer] : observers_->observers)
        identifiers.push_back(identifier);
    for (const std::uint64_t identifier : identifiers) {
        // Looked up again: an observer may have ended another's subscription.
        const auto found = observers_->observers.find(identifier);
        if (found == observers_->observers.end()) continue;
        // A copy, since an observer that ends its own subscription erases the stored function
        // while it is still running.
        const std::function<void()> observer = found->second;
        observer();
    }
}

}  // namespace corvale
