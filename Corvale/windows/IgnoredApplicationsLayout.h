#pragma once

namespace corvale {

/// How the ignored-applications page shares its height: a header, the list of rules and a footer,
/// stacked 12 points apart. The list offers room for at least five rows when the maximum allows it,
/// grows with the rules, and never takes more than what the maximum leaves, so that the page stays
/// within it and the list scrolls instead. A plain value; any thread.
struct IgnoredApplicationsLayout {
    static constexpr int rowHeight = 44;
    static constexpr int spacing = 12;
    static constexpr int minimumRows = 5;

    int rowCount = 0;
    /// The most height the three parts may take together, in points.
    int maximumHeight = 0;

    /// The list's height for a header and a footer of these heights: the smaller of what the maximum
    /// leaves (never below 0) and the height of the rows (of at least five rows).
    [[nodiscard]] int listHeight(int headerHeight, int footerHeight) const;

    /// The height of the three parts together.
    [[nodiscard]] int height(int headerHeight, int footerHeight) const;

    bool operator==(const IgnoredApplicationsLayout&) const = default;
};

}  // namespace corvale
