/*
 * Searches a layout for a key that types a lone "v", trying the current group before the others.
 */
#include "CorvaleCore/paste/PasteKeyResolver.h"

#include <algorithm>

namespace corvale::PasteKeyResolver {

namespace {

// The size counts bytes, so a longer UTF-8 sequence fails. Setting bit 0x20 maps "V" (0x56) to "v"
// (0x76).
bool typesV(const std::string& text) { return text.size() == 1 && (text[0] | 0x20) == 'v'; }

// Takes the first match in list order; positions are not compared, so `keys` must already be
// sorted by position.
std::optional<std::uint8_t> keyCodeInGroup(const KeyboardLayout& layout, std::uint32_t group) {
    for (const KeyboardLayout::Key& key : layout.keys) {
        if (group < key.textByGroup.size() && typesV(key.textByGroup[group])) return key.keyCode;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> keyCode(const KeyboardLayout& layout) {
    if (auto found = keyCodeInGroup(layout, layout.currentGroup)) return found;
    // Keys may have texts for different numbers of groups, so the longest list sets the range.
    std::size_t groups = 0;
    for (const KeyboardLayout::Key& key : layout.keys)
        groups = std::max(groups, key.textByGroup.size());
    for (std::uint32_t group = 0; group < groups; ++group) {
        if (group == layout.currentGroup) continue;
        if (auto found = keyCodeInGroup(layout, group)) return found;
    }
    return std::nullopt;
}

}  // namespace corvale::PasteKeyResolver
