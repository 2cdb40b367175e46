#pragma once

#include "CorvaleCore/app/AppComponents.h"
#include "CorvaleCore/app/HistoryListing.h"
#include "CorvaleCore/history/HistoryCommands.h"
#include "CorvaleCore/history/HistoryRestoreSource.h"
#include "CorvaleCore/history/PublishedHistory.h"
#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/runtime/CancellationFlag.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/runtime/TaskRunner.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvale {

/// The error domains of requests that `HistoryAccess` refuses, one for each kind of refusal so that
/// callers (the bus) can tell them apart; every other failure keeps the domain it arose in.
namespace HistoryAccessErrors {
/// No entry with the given id is in the history.
inline constexpr std::string_view unknownEntry = "Corvale.Access.UnknownEntry";
/// The entry has no data of the given type, or the type is no type at all.
inline constexpr std::string_view unknownType = "Corvale.Access.UnknownType";
/// An argument is malformed: an id that is no id, a page of no entries, a text to search that is
/// empty.
inline constexpr std::string_view invalidArgument = "Corvale.Access.InvalidArgument";
/// Data over the limit of one copy (the history's storage budget).
inline constexpr std::string_view tooLarge = "Corvale.Access.TooLarge";
/// Data to add that is empty.
inline constexpr std::string_view empty = "Corvale.Access.Empty";
/// What was asked is switched off or missing in this application (pasting, restoring, the tray).
inline constexpr std::string_view notAvailable = "Corvale.Access.NotAvailable";
}  // namespace HistoryAccessErrors

/// The constants of the history's access from outside.
namespace HistoryAccessDefaults {
/// The most entries one page of the listing holds.
inline constexpr std::size_t largestPage = 1000;
/// Data to add that stays silent this long, neither arriving nor ending, is given up.
inline constexpr Duration dataIdleLimit{30.0};
/// The type of data added without one: text.
inline constexpr std::string_view defaultAddedType = "text/plain";
}  // namespace HistoryAccessDefaults

/// What scripts, launchers and desktop shortcuts may ask of the running application, as the bus
/// interface offers it: the history page by page, one entry's data, a text search, restoring and
/// pasting an entry, putting new data on the clipboard (which the clipboard monitor then captures
/// like any copy), removing entries or all of them, and opening the quick menu, the history window
/// and the preferences. Every argument is checked before anything happens: a refusal changes
/// nothing. Requests that need the history wait until it has loaded.
///
/// Main thread: every call and every completion, each completion called exactly once. The data to
/// add is read on a queue of its own (".transfers", made with the first data to add), never on the
/// main thread.
class HistoryAccess final : public std::enable_shared_from_this<HistoryAccess> {
public:
    struct Parts {
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<PublishedHistory> history;
        std::shared_ptr<HistoryCommands> commands;
        std::shared_ptr<HistoryRestoreSource> items;
        /// Absent while the application cannot restore (no clipboard to write).
        std::shared_ptr<RestoreControlling> restorer;
        /// Read: `immediatelyPasteFromGlobalMenu`, `maxHistoryStorageMB`.
        std::shared_ptr<SettingsStore> settings;
        /// The clipboard that added data goes to.
        std::shared_ptr<Pasteboard> pasteboard;
        /// Opens the quick menu at the pointer; absent without a tray icon and menus.
        std::function<void()> showQuickMenu;
        std::function<void()> showHistory;
        std::function<void()> showPreferences;
        TaskRunnerFactory runners = serialQueues();
    };

    /// One page of the history, newest first, and how many entries it holds in all.
    struct Page {
        std::vector<ListedEntry> entries;
        std::size_t total = 0;

        bool operator==(const Page&) const = default;
    };

    /// One entry's data of one type.
    struct Data {
        /// The MIME type of the data where it has one, else its stored type.
        std::string type;
        Bytes bytes;

        bool operator==(const Data&) const = default;
    };

    template <typename Value>
    using Completion = std::function<void(Result<Value>)>;

    [[nodiscard]] static std::shared_ptr<HistoryAccess> make(Parts parts);
    HistoryAccess(const HistoryAccess&) = delete;
    HistoryAccess& operator=(const HistoryAccess&) = delete;

    /// At most `limit` entries (1 to `largestPage`), starting with the `offset`-th newest.
    void list(std::size_t offset, std::size_t limit, Completion<Page> completion);

    /// How `listing` writes the history: the lines or the JSON document of `corvale list`.
    enum class ListingFormat { lines, json };
    /// The newest `limit` entries (all without a limit) as `corvale list` prints them: the whole
    /// history in one piece, for scripts that read it all.
    void listing(std::optional<std::size_t> limit, ListingFormat format, Completion<std::string> completion);

    /// The data of the entry `id` of `type`: a MIME type ("text/html") or a stored type. Without a
    /// type, its text when it has text, else its first type.
    void data(const std::string& id, const std::string& type, Completion<Data> completion);

    /// The entries whose text contains `text`, newest first. `cancellation` stops the search early;
    /// what it found so far is then answered.
    void search(const std::string& text, std::shared_ptr<CancellationFlag> cancellation,
                Completion<std::vector<ListedEntry>> completion);

    /// Puts the entry `id` back on the clipboard, and with `paste` pastes it into the application in
    /// front; refused with `notAvailable` when immediate paste is switched off.
    void restore(const std::string& id, bool paste, Completion<void> completion);

    /// Puts `representations` (a MIME type or stored type, and the descriptor to read its data from
    /// to its end) on the clipboard as one item, without the application's origin marker, so that
    /// the history captures it as a copy. Refused for no representation, a type twice or one that is
    /// no type, data over the limit of one copy, and data that is empty in every representation.
    void add(std::vector<std::pair<std::string, FileDescriptor>> representations, Completion<void> completion);

    /// Removes the entries `ids`, refusing all of them when one is not in the history.
    void remove(const std::vector<std::string>& ids, Completion<void> completion);

    /// Removes every entry the history holds now.
    void clear(Completion<void> completion);

    /// Open the quick menu, the history window or the preferences on a later turn of the main queue,
    /// so that the caller has its answer first; refused with `notAvailable` where there is none.
    [[nodiscard]] Result<void> showQuickMenu() const;
    [[nodiscard]] Result<void> showHistory() const;
    [[nodiscard]] Result<void> showPreferences() const;

    /// Calls `changed` after each change of the published entries, not for the entries as they are now.
    [[nodiscard]] Subscription observeChanges(std::function<void()> changed) const;

private:
    explicit HistoryAccess(Parts parts);

    /// Runs `work` now when the history has loaded, else once it has.
    void whenLoaded(std::function<void()> work);
    /// The published entry with the id `id`, or the refusal of an id that names none.
    [[nodiscard]] Result<HistoryEntry> entryNamed(const std::string& id) const;
    /// Data to add on its way in: the descriptors still to read, and what was read of the others.
    struct Addition {
        std::vector<std::pair<std::string, FileDescriptor>> sources;
        std::vector<NewPasteboardItem::Representation> read;
        Completion<void> completion;
    };
    /// Reads the next source of `addition`, or writes the clipboard once all are read.
    void continueAddition(const std::shared_ptr<Addition>& addition);
    void writeAddition(Addition& addition);
    void removeChecked(std::set<Uuid> ids, Completion<void> completion);
    /// The queue that reads the data to add, made on first use.
    [[nodiscard]] TaskRunner& transfers();

    const Parts parts_;
    std::vector<std::function<void()>> waitingForLoad_;
    Subscription loading_;
    std::unique_ptr<TaskRunner> transfers_;  // last, so that reads end before the rest goes
};

}  // namespace corvale
