#pragma once

#include <algorithm>
#include <cstdint>

namespace corvale {

/// A closed range of integers that user-given limits are clamped to (never rejected).
struct ClosedIntegerRange {
    std::int64_t lowerBound;
    std::int64_t upperBound;

    [[nodiscard]] constexpr std::int64_t clamped(std::int64_t value) const {
        return std::clamp(value, lowerBound, upperBound);
    }
    [[nodiscard]] constexpr bool contains(std::int64_t value) const {
        return value >= lowerBound && value <= upperBound;
    }

    bool operator==(const ClosedIntegerRange&) const = default;
};

/// The ranges that the settings and the clipboard store clamp the history's bounds to.
namespace HistoryLimits {

/// Maximum number of history items.
inline constexpr ClosedIntegerRange itemCount{1, 10000};
/// Maximum age of an item in days, when the age limit is on.
inline constexpr ClosedIntegerRange ageDays{1, 3650};
/// Storage budget in megabytes (10^6 bytes).
inline constexpr ClosedIntegerRange storageMegabytes{1, 10000};

}  // namespace HistoryLimits

}  // namespace corvale
