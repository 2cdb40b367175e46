#pragma once

#include <compare>

namespace corvale {

/// A point in time as seconds since the reference date, 1 January 2001 00:00:00 UTC, the form
/// in which every date is stored and exchanged.
struct Date {
    double secondsSinceReferenceDate = 0;

    /// Seconds between the Unix epoch and the reference date.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    /// The current wall-clock time.
    [[nodiscard]] static Date now();

    [[nodiscard]] static constexpr Date fromUnixSeconds(double unixSeconds) {
        return Date{unixSeconds - referenceDateUnixSeconds};
    }

    [[nodiscard]] constexpr double unixSeconds() const { return secondsSinceReferenceDate + referenceDateUnixSeconds; }

    /// Seconds from `other` to this date; negative when this date is earlier.
    [[nodiscard]] constexpr double secondsSince(Date other) const {
        return secondsSinceReferenceDate - other.secondsSinceReferenceDate;
    }

    [[nodiscard]] constexpr Date addingSeconds(double seconds) const {
        return Date{secondsSinceReferenceDate + seconds};
    }

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

}  // namespace corvale
