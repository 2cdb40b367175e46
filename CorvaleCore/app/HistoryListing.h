#pragma once

#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// An entry as scripts see it, on the bus and on the command line: its id, its kind ("text",
/// "image", "other"), its preview on one line, its date in seconds since the Unix epoch, the bytes it
/// takes in the history, its types (MIME types where the clipboard has them, else the stored names)
/// and whether it holds sensitive content. A plain value.
struct ListedEntry {
    std::string id;
    std::string kind;
    std::string preview;
    double unixDate = 0;
    std::int64_t size = 0;
    std::vector<std::string> types;
    bool sensitive = false;

    bool operator==(const ListedEntry&) const = default;
};

/// `entry` as scripts see it: every run of blanks and control characters in its preview becomes one
/// blank, and its types are translated, each once, in their stored order.
[[nodiscard]] ListedEntry listedEntry(const HistoryEntry& entry);

/// The line of `corvale list` for `entry`: id, kind and preview, separated by tabs, and a newline.
[[nodiscard]] std::string listLine(const ListedEntry& entry);

/// The document of `corvale list --json`: one array of objects with the keys "id", "kind",
/// "preview", "date" (ISO 8601, UTC, to the second), "size", "types" and "sensitive", and a newline.
/// Fails only for text that is not valid UTF-8.
[[nodiscard]] Result<std::string> listJson(const std::vector<ListedEntry>& entries);

/// The id that a line of `corvale list` starts with, as a picker such as fzf hands it on: the text
/// before the first tab (the whole line when it has none, as when a script passes an id alone),
/// without surrounding blanks; nothing when that is empty.
[[nodiscard]] std::optional<std::string> idOfListLine(std::string_view line);

}  // namespace corvale
