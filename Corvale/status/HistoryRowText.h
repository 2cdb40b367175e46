#pragma once

#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Date.h"

#include <QLocale>
#include <QString>

#include <string_view>

namespace corvale {

// What a history row says about its entry: its title, the line of its content types and its tool
// tip. Main thread only (the MIME database is Qt's).

/// `text` as the title of a menu row: ampersands doubled, so that none is taken for a mnemonic, and
/// tabs made blanks, so that none is taken for the start of a shortcut.
[[nodiscard]] QString menuRowTitle(std::string_view text);

/// The MIME types of the entry, distinct, sorted and joined with ", "; empty when none is known. A
/// file entry names the types of its files' names, as the desktop's MIME database finds them by
/// extension (names it does not know, and folders, name none); any other entry names the MIME type of
/// each of its stored types that the database knows, by its canonical name.
[[nodiscard]] QString contentTypeLine(const HistoryEntry& entry);

/// `date` as a numeric date and a time with seconds, both in `locale`'s way, in local time.
[[nodiscard]] QString storedDateText(Date date, const QLocale& locale = QLocale());

/// The row's tool tip: the entry's preview, the date it was stored and, with `showContentTypes`, its
/// content type line when it has one; one per line.
[[nodiscard]] QString historyRowToolTip(const HistoryEntry& entry, bool showContentTypes,
                                        const QLocale& locale = QLocale());

}  // namespace corvale
