/*
 * Picks the history entries that match a search, by their preview, type name and file paths and by
 * a set of ids whose stored text was matched elsewhere. The functions keep no state between calls;
 * what is worth reusing is kept for the length of one filtering pass.
 */
#include "Corvale/windows/HistoryCleanupFilter.h"

#include "Corvale/windows/HistoryCleanupTexts.h"
#include "CorvaleCore/runtime/UnicodeText.h"
#include "CorvaleCore/storage/LocalizedTextContainment.h"

#include <map>

namespace corvale::HistoryCleanupFilter {

std::string query(std::string_view searchText) { return std::string(trimmingWhitespaceAndNewlines(searchText)); }

namespace {

// File URLs come before the kind: an entry of kind text with one file URL is named as a file. The
// reference is to a shared text object, whose address filteredItems() uses as its key.
const LocalizedText& typeNameText(const HistoryEntry& entry) {
    if (entry.fileURLs.size() == 1) return HistoryCleanupTexts::file;
    if (entry.fileURLs.size() > 1) return HistoryCleanupTexts::files;
    switch (entry.kind) {
        case ClipboardItem::Kind::text:
            return HistoryCleanupTexts::text;
        case ClipboardItem::Kind::image:
            return HistoryCleanupTexts::image;
        case ClipboardItem::Kind::other:
            break;
    }
    return HistoryCleanupTexts::other;
}

}  // namespace

std::string typeName(const HistoryEntry& entry) { return localized(typeNameText(entry)); }

std::vector<HistoryEntry> filteredItems(const std::vector<HistoryEntry>& items, std::string_view query,
                                        std::string_view matchedQuery, const std::set<Uuid>& textMatches) {
    if (query.empty()) return items;
    // The ids belong to the query they were found for. With query "ab" and matchedQuery "a" they
    // are ignored, and the other fields decide.
    const bool textMatchesHold = matchedQuery == query;
    // The query is folded once, not once per entry and field.
    const LocalizedTextQuery search(query);
    // Five type names: each is looked up and searched once, not once per entry.
    std::map<const LocalizedText*, bool> typeNameResults;
    const auto typeNameMatches = [&](const HistoryEntry& entry) {
        const LocalizedText* name = &typeNameText(entry);
        auto found = typeNameResults.find(name);
        if (found == typeNameResults.end())
            found = typeNameResults.emplace(name, search.isFoundIn(localized(*name))).first;
        return found->second;
    };
    std::vector<HistoryEntry> shown;
    for (const HistoryEntry& entry : items) {
        // One match is enough; the set lookup comes first as it needs no text search.
        const auto matches = [&] {
            if (textMatchesHold && textMatches.contains(entry.id)) return true;
            if (search.isFoundIn(entry.preview)) return true;
            if (typeNameMatches(entry)) return true;
            for (const FileUrl& file : entry.fileURLs)
                if (search.isFoundIn(file.path())) return true;
            return false;
        };
        if (matches()) shown.push_back(entry);
    }
    return shown;
}

}  // namespace corvale::HistoryCleanupFilter
