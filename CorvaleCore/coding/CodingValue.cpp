#include "CorvaleCore/coding/CodingValue.h"

#include <algorithm>

namespace corvale {

namespace {

/// Whether `value` is an array or dictionary that holds anything.
bool isNonEmptyContainer(const CodingValue& value) {
    if (const auto* array = std::get_if<CodingValue::Array>(&value.value)) return !array->empty();
    if (const auto* dictionary = std::get_if<CodingValue::Dictionary>(&value.value)) return !dictionary->empty();
    return false;
}

/// Whether destroying `value` the ordinary way could recurse more than two levels: some member of it
/// is an array or dictionary that holds another one.
bool nestsDeeply(const CodingValue& value) {
    const auto holdsContainer = [](const CodingValue& member) {
        if (const auto* array = std::get_if<CodingValue::Array>(&member.value)) {
            return std::ranges::any_of(*array, isNonEmptyContainer);
        }
        if (const auto* dictionary = std::get_if<CodingValue::Dictionary>(&member.value)) {
            return std::ranges::any_of(*dictionary,
                                       [](const CodingEntry& entry) { return isNonEmptyContainer(entry.value); });
        }
        return false;
    };
    if (const auto* array = std::get_if<CodingValue::Array>(&value.value))
        return std::ranges::any_of(*array, holdsContainer);
    if (const auto* dictionary = std::get_if<CodingValue::Dictionary>(&value.value)) {
        return std::ranges::any_of(*dictionary, [&](const CodingEntry& entry) { return holdsContainer(entry.value); });
    }
    return false;
}

/// Moves the members of `value` (an array or dictionary) to `pending`, leaving it empty.
void takeMembers(CodingValue& value, std::vector<CodingValue>& pending) {
    if (auto* array = std::get_if<CodingValue::Array>(&value.value)) {
        for (CodingValue& element : *array)
            pending.push_back(std::move(element));
        array->clear();
    } else if (auto* dictionary = std::get_if<CodingValue::Dictionary>(&value.value)) {
        for (CodingEntry& entry : *dictionary)
            pending.push_back(std::move(entry.value));
        dictionary->clear();
    }
}

}  // namespace

CodingValue::~CodingValue() {
    if (!nestsDeeply(*this)) return;
    // Members wait in a list and are taken apart there, so each destructor only ever meets empty
    // arrays and dictionaries.
    std::vector<CodingValue> pending;
    takeMembers(*this, pending);
    while (!pending.empty()) {
        CodingValue member = std::move(pending.back());
        pending.pop_back();
        takeMembers(member, pending);
    }
}

const CodingValue* CodingValue::find(std::string_view key) const {
    const auto* dictionary = std::get_if<Dictionary>(&value);
    if (dictionary == nullptr) return nullptr;
    for (const CodingEntry& entry : *dictionary) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

}  // namespace corvale
