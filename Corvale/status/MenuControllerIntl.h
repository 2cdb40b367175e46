#pragma once

#include <QString>

namespace corvale::MenuControllerIntl {

// The texts of the menus that others show too.

/// The tool tip's line with the date an entry was stored, `date` already written out.
[[nodiscard]] QString stored(const QString& date);

/// The row that tells of a newer version; the tray icon's tool tip ends with the same text.
[[nodiscard]] QString newVersionAvailable();

}  // namespace corvale::MenuControllerIntl
