/*
 * Gives the list what the header, footer and two gaps leave: of 560, with 24 and 32 taken, 3 rules
 * get 220 and 20 rules get 480.
 */
#include "Corvale/windows/IgnoredApplicationsLayout.h"

#include <algorithm>

namespace corvale {

int IgnoredApplicationsLayout::listHeight(int headerHeight, int footerHeight) const {
    const int reserved = headerHeight + footerHeight + 2 * spacing;
    const int available = std::max(0, maximumHeight - reserved);
    return std::min(available, std::max(rowCount, minimumRows) * rowHeight);
}

int IgnoredApplicationsLayout::height(int headerHeight, int footerHeight) const {
    return headerHeight + listHeight(headerHeight, footerHeight) + footerHeight + 2 * spacing;
}

}  // namespace corvale
