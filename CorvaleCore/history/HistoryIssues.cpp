/*
 * Keeps the history's current problems in memory and, when asked, saves a skipped copy to a
 * warning file. Storage problems overwrite one another, so the latest report wins until a commit
 * recomputes the state from the remaining read failures. The capture problem is kept apart: a
 * commit leaves it alone, an acknowledgement clears it, and after a restart `loadCaptureWarning`
 * restores it from the file.
 */
#include "CorvaleCore/history/HistoryIssues.h"

#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/storage/HistoryStorageDefaults.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <unistd.h>

#include <cerrno>

namespace corvale {

namespace {

constexpr std::string_view tableName = "HistoryIssuesIntl";
constexpr LocalizedText loadFailedText{tableName, "loadFailed", "The clipboard history could not be loaded.",
                                       "HistoryIssues: loadFailed."};
constexpr LocalizedText writeFailedText{
    tableName, "writeFailed", "Changes to the clipboard history could not be saved.", "HistoryIssues: writeFailed."};
constexpr LocalizedText unreadableCaptureWarningText{
    tableName, "unreadableCaptureWarning", "A copy was skipped earlier, but the warning about it could not be read.",
    "HistoryIssues: unreadableCaptureWarning."};
constexpr LocalizedText cleanupFailedText{tableName, "cleanupFailed", "Unused history files could not be removed: %1$s",
                                          "HistoryIssues: cleanupFailed. Arguments: error."};
// Holds pointers to the texts above, which have static storage and so stay valid for the whole
// run.
const LocalizedTextTable table{&loadFailedText, &writeFailedText, &unreadableCaptureWarningText, &cleanupFailedText};

}  // namespace

HistoryIssues::HistoryIssues(std::filesystem::path warningFile) : warningFile_(std::move(warningFile)) {}

std::string HistoryIssues::cleanupFailedMessage(const Error& error) {
    return localized(cleanupFailedText, {error.description()});
}

void HistoryIssues::reportLoadFailure(const Error& error) {
    storage_ = HistoryIssue{HistoryIssue::Kind::load, localized(loadFailedText)};
    AppLogger::core().error("History database load failed: %s", error);
}

void HistoryIssues::reportWriteFailure(const Error& error) {
    storage_ = HistoryIssue{HistoryIssue::Kind::write, localized(writeFailedText)};
    AppLogger::core().error("History transaction failed: %s", error);
}

void HistoryIssues::reportReadFailure(const Error& error, const std::optional<Uuid>& id) {
    // A later failure of the same entry replaces its text. Without an id nothing is noted, so the
    // next commit clears the problem unless other read failures remain.
    if (id) readFailures_[*id] = error.description();
    storage_ = HistoryIssue{id ? HistoryIssue::Kind::read : HistoryIssue::Kind::write, error.description()};
}

void HistoryIssues::reportCaptureFailure(const std::string& message, bool persist) {
    // Compared before `persist` is looked at, so a repeated message is not written again even if
    // the file has gone since.
    if (capture_ && capture_->message == message) return;
    // Set before the write, so the warning is shown even when saving it fails.
    capture_ = HistoryIssue{HistoryIssue::Kind::capture, message};
    // Returning here leaves an earlier message in the file, if there is one.
    if (!persist) return;
    auto written = capture_->encodeJson().and_then([&](const Bytes& json) -> Result<void> {
        auto replaced = writeFileAtomically(warningFile_, json, 0600);
        if (!replaced) return fail(replaced.error());
        return {};
    });
    if (!written) AppLogger::core().error("Could not persist skipped-copy warning: %s", written.error());
}

void HistoryIssues::loadCaptureWarning() {
    if (!pathExists(warningFile_)) return;
    auto issue =
        readSmallFile(warningFile_, HistoryStorageDefaults::warningFileByteLimit).and_then([](const Bytes& contents) {
            return HistoryIssue::decodeJson(contents);
        });
    // The file's kind is taken over unchanged, even when it is `load`.
    capture_ = issue ? *issue : HistoryIssue{HistoryIssue::Kind::capture, localized(unreadableCaptureWarningText)};
}

Result<void> HistoryIssues::acknowledgeCaptureFailure() {
    // The file goes first: were the problem cleared and the removal then to fail, the warning
    // would come back after a restart. A file already gone counts as removed.
    if (::unlink(warningFile_.c_str()) != 0 && errno != ENOENT) {
        return fail(posixError(errno, "delete " + warningFile_.string()));
    }
    capture_.reset();
    return {};
}

void HistoryIssues::didCommit(const std::set<Uuid>& liveIds) {
    std::erase_if(readFailures_, [&](const auto& failure) { return !liveIds.contains(failure.first); });
    storage_.reset();
    // The map is ordered by id, so this picks the failure with the lowest id, not the latest one.
    if (!readFailures_.empty()) storage_ = HistoryIssue{HistoryIssue::Kind::read, readFailures_.begin()->second};
}

}  // namespace corvale
