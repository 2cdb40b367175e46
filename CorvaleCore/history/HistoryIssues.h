#pragma once

#include "CorvaleCore/history/HistoryIssue.h"
#include "CorvaleCore/runtime/Error.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace corvale {

/// The clipboard store's book-keeping of the history's problems: one storage problem (kind `load`,
/// `write` or `read`), one capture problem (a skipped copy) and the entries that failed to read, with
/// their error texts. The store shows the storage problem when there is one, else the capture problem.
///
/// A skipped copy may also be written to the warning file (".skipped-copy-warning.json" in the
/// history's base folder, mode 0600, replaced atomically), so that the user still learns of it after a
/// restart: it is read back when the store takes the history lock and stays on disk until the user
/// acknowledges it. Problems of the warning file itself never stop the store: a failed write is
/// logged, and a file that cannot be read or decoded becomes the "unreadableCaptureWarning" issue and
/// is left in place; so does anything but a regular file of at most 64 KiB, which is never read.
///
/// Owned by one clipboard store and used only on its history worker queue; no locking.
class HistoryIssues {
public:
    /// Touches no file.
    explicit HistoryIssues(std::filesystem::path warningFile);

    [[nodiscard]] const std::filesystem::path& warningFile() const { return warningFile_; }

    /// The storage problem; the store also sets it directly.
    [[nodiscard]] const std::optional<HistoryIssue>& storage() const { return storage_; }
    [[nodiscard]] std::optional<HistoryIssue>& storage() { return storage_; }
    /// The last skipped copy, normally of kind `capture`.
    [[nodiscard]] const std::optional<HistoryIssue>& capture() const { return capture_; }
    [[nodiscard]] std::optional<HistoryIssue>& capture() { return capture_; }
    /// The entries whose reading failed, with the error texts.
    [[nodiscard]] const std::map<Uuid, std::string>& readFailures() const { return readFailures_; }
    [[nodiscard]] std::map<Uuid, std::string>& readFailures() { return readFailures_; }

    /// The text of a failed clean-up of payload files ("cleanupFailed"), naming `error`.
    [[nodiscard]] static std::string cleanupFailedMessage(const Error& error);

    /// The stored history cannot be loaded: a `load` issue ("loadFailed"), and the error in the log.
    void reportLoadFailure(const Error& error);
    /// A commit failed: a `write` issue ("writeFailed"), and the error in the log.
    void reportWriteFailure(const Error& error);
    /// Reading failed: with `id`, that entry's failure is noted and the storage problem is a `read`
    /// issue with the error's text; without, a failure of the store's own files, a `write` issue.
    void reportReadFailure(const Error& error, const std::optional<Uuid>& id);

    /// A copy was skipped with `message`. The same message again changes nothing; with `persist`, the
    /// issue is written to the warning file (a failure is logged, the issue stays).
    void reportCaptureFailure(const std::string& message, bool persist);
    /// Takes the warning file's issue as the capture problem, when the file exists.
    void loadCaptureWarning();
    /// The user dismissed the capture problem: the warning file goes, then the problem. When the file
    /// cannot be removed, that error is returned and the problem stays.
    [[nodiscard]] Result<void> acknowledgeCaptureFailure();

    /// After a successful commit of the entries `liveIds`: read failures of other entries are
    /// forgotten, and the storage problem becomes a `read` issue of a remaining failure, or none.
    void didCommit(const std::set<Uuid>& liveIds);

private:
    std::filesystem::path warningFile_;
    std::optional<HistoryIssue> storage_;
    std::optional<HistoryIssue> capture_;
    std::map<Uuid, std::string> readFailures_;
};

}  // namespace corvale
