#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvale::testing {

/// Watches the `fsync` calls that this test process makes on folders, for tests of crash
/// durability: it logs the path of every folder synced, lets a test put its own markers in the same
/// log (for example from a commit hook), and can make the syncs of one folder fail. It works by
/// providing `fsync` to the test program, which then also serves the calls of the core library;
/// while no probe exists every call goes straight to the C library's. One probe at a time.
class FolderSyncProbe {
public:
    FolderSyncProbe();
    ~FolderSyncProbe();
    FolderSyncProbe(const FolderSyncProbe&) = delete;
    FolderSyncProbe& operator=(const FolderSyncProbe&) = delete;

    /// The log so far: the canonical path of each folder synced, and the markers, in order.
    [[nodiscard]] std::vector<std::string> log() const;

    /// Appends `label` to the log.
    void mark(const std::string& label);

    /// From now on the syncs of `folder` (an existing folder) fail with EIO, after they were logged;
    /// the first `passing` of them still succeed.
    void failSyncsOf(const std::filesystem::path& folder, int passing = 0);
};

}  // namespace corvale::testing
