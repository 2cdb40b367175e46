#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/runtime/Result.h"

#include <filesystem>

namespace corvale {

/// A pasteboard kept in a folder, which every process that opens the same folder shares: the capture
/// helper and its tests use it where there is no display. Its name is "file:" followed by the folder.
///
/// On disk (folder 0700, files 0600):
/// - "lock": empty; a writer holds an exclusive `flock` on it for its whole change, so concurrent
///   writers, in any process, never lose a change or an increment of the count.
/// - "change-count": the change count as decimal ASCII digits and a line feed; absent means 0.
/// - "generation-<count>": the contents that the change to <count> wrote. First line
///   "corvale-pasteboard 1"; second line a one-line JSON manifest
///   {"items":[{"representations":[{"type":"public.utf8-plain-text","offset":0,"length":5}]}]};
///   then the data area, each representation's bytes at its offset from the start of that area.
///
/// A writer takes the lock, writes "generation-<count + 1>" atomically, then "change-count"
/// atomically, then removes every other generation and the temporary files that interrupted writes
/// left. The new contents are live once "change-count" was renamed into place: a failed flush of the
/// folder after that is logged but does not fail the write, and never removes the new generation.
/// A reader reads the count and opens that
/// generation; the open file stays readable when a writer removes it afterwards, so the items listed
/// answer for a consistent snapshot and the moved change count tells the reader that it is stale.
/// Thread-safe: it keeps no state in memory besides the folder.
class FilePasteboard final : public Pasteboard {
public:
    /// The pasteboard kept in `folder`, an absolute path whose parent exists; the folder is created
    /// (0700) when missing. Fails when the path is relative, or is not a folder (a symbolic link to
    /// one included).
    [[nodiscard]] static Result<std::shared_ptr<FilePasteboard>> open(const std::filesystem::path& folder);

    /// The prefix of file-backed pasteboard names.
    static constexpr std::string_view namePrefix = "file:";

    [[nodiscard]] std::string name() const override;

    /// The count stored in the folder; -1 when it cannot be read (it never is, unless the folder was
    /// damaged from outside).
    [[nodiscard]] std::int64_t changeCount() override;

    [[nodiscard]] std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> pasteboardItems() override;

protected:
    /// Writes at once, on the caller's thread; the completion is called before the call returns.
    void write(std::vector<NewPasteboardItem> items, WriteCompletion completion) override;

private:
    explicit FilePasteboard(std::filesystem::path folder);

    [[nodiscard]] Result<std::int64_t> readChangeCount() const;
    /// The new contents' change count.
    [[nodiscard]] Result<std::int64_t> replaceContents(const std::vector<NewPasteboardItem>& items);

    const std::filesystem::path folder_;
};

}  // namespace corvale
