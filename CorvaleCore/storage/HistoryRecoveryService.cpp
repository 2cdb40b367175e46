/*
 * Brings the stored history into memory at start-up and starts afresh when it cannot be read.
 * Loading is a fixed chain of closing, checking the clipboard's leases, opening and reading, and
 * it stops at the first error; reloading runs the same chain and merges the result into the
 * running session. Archiving first asks the payload store whether the clipboard may still need the
 * files, and only then closes the database, renames the folder and opens a new one. The repository
 * and the payload store are shared by reference, so each call leaves its effect in both.
 */
#include "CorvaleCore/storage/HistoryRecoveryService.h"

#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/storage/HistoryStorageError.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

namespace corvale {

namespace {

constexpr LocalizedText clipboardUsesCacheText{
    "HistoryRecoveryServiceIntl", "clipboardUsesCache",
    "The history cannot be set aside yet: the clipboard still uses files kept in it. Copy something else, "
    "then try again.",
    "HistoryRecoveryService: clipboardUsesCache."};
const LocalizedTextTable table{&clipboardUsesCacheText};

constexpr std::string_view archivePrefix = "Unreadable-history-";

}  // namespace

HistoryRecoveryService::HistoryRecoveryService(HistoryRepository& repository, HistoryPayloadStore& payloads)
    : repository_(repository), payloads_(payloads) {}

std::optional<HistoryRecoveryService::Refusal> HistoryRecoveryService::refusalOf(const Error& error) {
    if (error.domain != ErrorDomain::historyRecoveryRefusal) return std::nullopt;
    // An error of this domain with any other code falls through to nothing, so a new refusal needs
    // its own line here.
    if (error.code == static_cast<int>(Refusal::clipboardInUse)) return Refusal::clipboardInUse;
    return std::nullopt;
}

Result<HistoryRecoveryService::LoadedHistory> HistoryRecoveryService::load(bool persistSensitiveContent) {
    repository_.close();
    // A lease error returns before open() runs, so no history is read without known leases.
    if (auto ownership = payloads_.loadClipboardOwnership(); !ownership) return fail(ownership.error());
    if (auto opened = repository_.open(); !opened) return fail(opened.error());
    auto records = repository_.load();
    if (!records) return fail(records.error());
    // This takes the full list, before the sensitive records are dropped and before the list is
    // moved away in the next statement.
    payloads_.setCommitted(*records);

    LoadedHistory loaded{std::move(*records), false};
    if (!persistSensitiveContent) {
        const auto removed =
            std::erase_if(loaded.records, [](const HistoryRecord& record) { return record.entry.isSensitive; });
        loaded.droppedSensitiveRecords = removed > 0;
    }
    return loaded;
}

Result<std::vector<HistoryRecord>> HistoryRecoveryService::reload(const std::vector<HistoryRecord>& session,
                                                                  bool persistSensitiveContent) {
    auto loaded = load(persistSensitiveContent);
    if (!loaded) return fail(loaded.error());
    // On a shared id the session's version wins: session {A, B} and stored {C, B} give {A, B, C}.
    std::unordered_set<Uuid> sessionIds;
    for (const HistoryRecord& record : session)
        sessionIds.insert(record.entry.id);
    std::vector<HistoryRecord> records = session;
    for (HistoryRecord& record : loaded->records) {
        if (!sessionIds.contains(record.entry.id)) records.push_back(std::move(record));
    }
    return records;
}

Result<std::optional<std::filesystem::path>> HistoryRecoveryService::archive() {
    // A token matters only while the ownership is unknown; once it is known, the leases alone
    // decide.
    const bool ownershipUnknownWithToken = !payloads_.ownershipKnown() && payloads_.activeClipboardToken();
    if (!payloads_.clipboardVerified() || !payloads_.ownership().leases.empty() || ownershipUnknownWithToken) {
        return fail(Error{std::string(ErrorDomain::historyRecoveryRefusal), static_cast<int>(Refusal::clipboardInUse),
                          localized(clipboardUsesCacheText)});
    }
    // All refusals come before this point, so a refused archive leaves the database open as it
    // was.
    repository_.close();

    const HistoryStoragePaths& paths = repository_.paths();
    std::optional<std::filesystem::path> archived;
    if (pathExists(paths.storage())) {
        const std::filesystem::path destination = paths.base / (std::string(archivePrefix) + Uuid::random().string());
        // Never over an existing entry: the former history must survive whole.
        if (::renameat2(AT_FDCWD, paths.storage().c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
            return fail(posixError(errno, "move " + paths.storage().string() + " to " + destination.string()));
        }
        // The new history must not reach the disk before the move does.
        if (auto synced = syncFolder(paths.base); !synced) return fail(synced.error());
        archived = destination;
    }
    // The committed folders went away with the rename, so the new history starts with none. A
    // failed move returns earlier and keeps the list.
    payloads_.ownership().committed.clear();
    if (auto opened = repository_.open(); !opened) return fail(opened.error());
    return archived;
}

}  // namespace corvale
