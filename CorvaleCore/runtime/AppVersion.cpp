/*
 * Splits both versions into lists of numbers and lets the first differing position decide. A
 * version that cannot be split yields no list, which makes it unusable in either role.
 */
#include "CorvaleCore/runtime/AppVersion.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvale::AppVersion {

namespace {

// Takes one component per round and drops it with its dot: "1.10" gives 1, then 10. After a
// trailing dot, as in "1.3.", the rest is empty and the next round refuses it.
std::optional<std::vector<std::uint64_t>> components(std::string_view version) {
    std::vector<std::uint64_t> numbers;
    for (;;) {
        const std::size_t dot = version.find('.');
        const std::string_view component = version.substr(0, dot);
        // from_chars alone would accept a component that only starts with digits.
        if (component.empty() || component.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        std::uint64_t number = 0;
        // With only digits left, the error still to expect is a number beyond 64 bits, which
        // from_chars reports instead of wrapping.
        const auto [end, error] = std::from_chars(component.data(), component.data() + component.size(), number);
        if (error != std::errc() || end != component.data() + component.size()) return std::nullopt;
        numbers.push_back(number);
        if (dot == std::string_view::npos) return numbers;
        version.remove_prefix(dot + 1);
    }
}

}  // namespace

bool isNewer(std::string_view candidate, std::string_view current) {
    const auto candidateNumbers = components(candidate);
    const auto currentNumbers = components(current);
    if (!candidateNumbers || !currentNumbers) return false;
    // Running to the longer length pads the shorter version with zeros, so "1.2" against "1.2.0"
    // compares 0 with 0 last and is not newer.
    const std::size_t length = std::max(candidateNumbers->size(), currentNumbers->size());
    for (std::size_t position = 0; position < length; ++position) {
        const std::uint64_t offered = position < candidateNumbers->size() ? (*candidateNumbers)[position] : 0;
        const std::uint64_t own = position < currentNumbers->size() ? (*currentNumbers)[position] : 0;
        if (offered != own) return offered > own;
    }
    return false;
}

bool isUsable(std::string_view version) { return components(version).has_value(); }

}  // namespace corvale::AppVersion
