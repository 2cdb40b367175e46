#include "CorvaleCore/platform/Pasteboard.h"

#include "CorvaleCore/runtime/Utf8.h"

#include <algorithm>

namespace corvale {

LimitedData PasteboardItem::dataForTypeWithin(std::string_view type, std::uint64_t byteLimit) const {
    auto data = dataForType(type);
    if (data && data->size() > byteLimit) return {std::nullopt, true};
    return {std::move(data), false};
}

bool NewPasteboardItem::setData(Bytes data, std::string_view type) {
    if (type.empty()) return false;
    const auto existing = std::ranges::find(representations_, type, &Representation::type);
    if (existing != representations_.end()) {
        existing->data = std::move(data);
    } else {
        representations_.push_back({std::string(type), std::move(data)});
    }
    return true;
}

bool NewPasteboardItem::setString(std::string_view text, std::string_view type) {
    if (!isValidUtf8(text)) return false;
    return setData(bytesOf(text), type);
}

std::vector<std::string> NewPasteboardItem::types() const {
    std::vector<std::string> types;
    types.reserve(representations_.size());
    for (const Representation& representation : representations_)
        types.push_back(representation.type);
    return types;
}

std::optional<Bytes> NewPasteboardItem::dataForType(std::string_view type) const {
    const auto existing = std::ranges::find(representations_, type, &Representation::type);
    if (existing == representations_.end()) return std::nullopt;
    return existing->data;
}

Subscription Pasteboard::observeChanges(std::function<void()>) { return {}; }

std::optional<std::string> Pasteboard::stringForType(std::string_view type) {
    const auto items = pasteboardItems();
    if (!items) return std::nullopt;
    for (const auto& item : *items) {
        const auto types = item->types();
        if (std::ranges::find(types, type) == types.end()) continue;
        const auto data = item->dataForType(type);
        if (!data) return std::nullopt;
        return decodeUtf8(*data);
    }
    return std::nullopt;
}

}  // namespace corvale
