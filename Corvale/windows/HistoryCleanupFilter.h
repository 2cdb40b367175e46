#pragma once

#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// What the history window shows of the history for a search: the query made of the search field,
/// the type name of an entry, and the entries that match. Pure functions over plain values, usable
/// from any thread (the type names read the text tables).
namespace HistoryCleanupFilter {

/// The search field's text without white space and line breaks at both ends.
[[nodiscard]] std::string query(std::string_view searchText);

/// The localised type name of `entry`: "file" for one file, "files" for more, else by kind.
[[nodiscard]] std::string typeName(const HistoryEntry& entry);

/// The entries of `items`, in order, that match `query`: all of them for an empty query, else those
/// whose stored text matched (`textMatches`, when they hold for this query, `matchedQuery`), whose
/// preview, type name or one of whose file paths contains the query, ignoring case and accents.
[[nodiscard]] std::vector<HistoryEntry> filteredItems(const std::vector<HistoryEntry>& items, std::string_view query,
                                                      std::string_view matchedQuery, const std::set<Uuid>& textMatches);

}  // namespace HistoryCleanupFilter

}  // namespace corvale
