#pragma once

#include "CorvaleCore/runtime/Uuid.h"

#include <string>
#include <vector>

namespace corvale {

/// Identifies one text search of the history window: the trimmed query and the ids of the history's
/// entries, in order. A new value starts a new search and cancels the one before. A plain value.
struct HistorySearchIdentity {
    std::string query;
    std::vector<Uuid> entries;

    bool operator==(const HistorySearchIdentity&) const = default;
};

}  // namespace corvale
