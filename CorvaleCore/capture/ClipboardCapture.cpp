/*
 * Reads a pasteboard into a single snapshot, or gives up with nothing as soon as one check fails.
 * The types are listed first, because the origin and sensitive markers can end the capture before
 * any data is requested. The data is then read item by item under one budget shared by them all.
 * Afterwards the change count and the types are checked again, since either may have changed
 * during the read.
 */
#include "CorvaleCore/capture/ClipboardCapture.h"

#include "CorvaleCore/capture/ClipboardMonitorIntl.h"

#include <algorithm>
#include <iterator>

namespace corvale {

namespace {

bool hasAnyType(const std::vector<std::vector<std::string>>& typeLists, bool (*predicate)(std::string_view)) {
    return std::ranges::any_of(typeLists, [&](const auto& types) { return std::ranges::any_of(types, predicate); });
}

bool isOriginType(std::string_view type) { return type == ClipboardItem::originPasteboardType; }

/// The types of an item to read: all of them, or for a file item only those that describe the file.
std::vector<std::string> typesToRead(const std::vector<std::string>& types) {
    // One file URL type is enough to make this a file item; without it the list is returned whole,
    // in its original order.
    if (std::ranges::find(types, fileURLPasteboardType) == types.end()) return types;
    std::vector<std::string> kept;
    std::ranges::copy_if(types, std::back_inserter(kept), ClipboardItem::describesFile);
    return kept;
}

std::vector<std::vector<std::string>> typesOf(const std::vector<std::shared_ptr<const PasteboardItem>>& items) {
    std::vector<std::vector<std::string>> typeLists;
    typeLists.reserve(items.size());
    for (const auto& item : items)
        typeLists.push_back(item->types());
    return typeLists;
}

}  // namespace

std::optional<ClipboardItem> captureClipboard(Pasteboard& pasteboard, bool includeSensitiveContent,
                                              std::int64_t maxPayloadBytes,
                                              const std::function<void(const std::string&)>& onRejected) {
    const std::int64_t startingCount = pasteboard.changeCount();
    const auto items = pasteboard.pasteboardItems();
    if (!items || items->empty()) return std::nullopt;

    const std::vector<std::vector<std::string>> typeLists = typesOf(*items);
    if (hasAnyType(typeLists, isOriginType)) return std::nullopt;
    bool isSensitive = hasAnyType(typeLists, ClipboardItem::isSensitivePasteboardType);
    if (isSensitive && !includeSensitiveContent) return std::nullopt;

    // The clamp must come before the conversion: -1 turned straight into an unsigned number would
    // become an enormous budget.
    std::uint64_t remainingBudget = static_cast<std::uint64_t>(std::max<std::int64_t>(maxPayloadBytes, 0));
    std::vector<ClipboardItem::Content> contents;
    contents.reserve(items->size());
    for (std::size_t index = 0; index < items->size(); ++index) {
        ClipboardItem::Content content;
        for (const std::string& type : typesToRead(typeLists[index])) {
            // Each request carries what is left of the budget. With 1000 bytes, reads of 600 and
            // 300 leave 100, and a third of 200 ends the capture, discarding the first two as
            // well.
            auto [data, exceedsBudget] = (*items)[index]->dataForTypeWithin(type, remainingBudget);
            if (exceedsBudget) {
                if (onRejected) onRejected(ClipboardMonitorIntl::storageLimitExceeded());
                return std::nullopt;
            }
            // A type that yields no data is skipped without failing the item, which can still
            // count through its other types.
            if (!data) continue;
            remainingBudget -= data->size();
            content.representations.push_back({type, *std::move(data)});
        }
        const bool hasPayload = std::ranges::any_of(content.representations, [](const auto& representation) {
            return !ClipboardItem::isSensitivePasteboardType(representation.type);
        });
        // An item left with nothing but markers drops the whole snapshot, not just itself.
        if (!hasPayload) return std::nullopt;
        contents.push_back(std::move(content));
    }

    if (pasteboard.changeCount() != startingCount) return std::nullopt;
    // The types are asked for afresh, so a marker that appeared during the read still counts. One
    // seen earlier keeps its effect even if it is gone now, because the flag is never cleared.
    if (hasAnyType(typesOf(*items), ClipboardItem::isSensitivePasteboardType)) {
        if (!includeSensitiveContent) return std::nullopt;
        isSensitive = true;
    }
    return ClipboardItem(Uuid::random(), Date::now(), std::move(contents), isSensitive);
}

}  // namespace corvale
