/*
 * Defines the history window's texts as compile-time constants and turns them into Qt strings for
 * its widgets. Each constant carries the table name, its key, the English wording and a note that
 * also names the arguments of its placeholder, if it has one. A caller hands a constant to one of
 * the qText overloads, which looks it up through localized and converts the result. The constants
 * are inline, so every source file sees the same object, and the address listed in the table is
 * the address the callers use. A new constant must also join that list to be registered.
 */
#pragma once

#include "CorvaleCore/runtime/Localization.h"

#include <QString>

#include <cstdint>
#include <string>

namespace corvale::HistoryCleanupTexts {

/// The texts of the history window, in the table "HistoryCleanupViewIntl". Shared by the view and
/// its table model; the table is registered once, in HistoryCleanupTexts.cpp.
inline constexpr std::string_view tableName = "HistoryCleanupViewIntl";

inline constexpr LocalizedText title{tableName, "title", "Clipboard History", "HistoryCleanupView: title."};
// The %d needs the count overload of qText; for 12 rows the English text reads "Shown: 12".
inline constexpr LocalizedText itemCount{tableName, "itemCount", "Shown: %d",
                                         "HistoryCleanupView: itemCount. Arguments: count."};
inline constexpr LocalizedText selectedCount{tableName, "selectedCount", "Selected: %d",
                                             "HistoryCleanupView: selectedCount. Arguments: count."};
inline constexpr LocalizedText search{tableName, "search", "Search", "HistoryCleanupView: search."};
inline constexpr LocalizedText previewColumn{tableName, "previewColumn", "Preview",
                                             "HistoryCleanupView: previewColumn."};
inline constexpr LocalizedText itemColumn{tableName, "itemColumn", "Item", "HistoryCleanupView: itemColumn."};
inline constexpr LocalizedText typeColumn{tableName, "typeColumn", "Type", "HistoryCleanupView: typeColumn."};
inline constexpr LocalizedText storedColumn{tableName, "storedColumn", "Stored", "HistoryCleanupView: storedColumn."};
inline constexpr LocalizedText sizeColumn{tableName, "sizeColumn", "Size", "HistoryCleanupView: sizeColumn."};
inline constexpr LocalizedText text{tableName, "text", "Text", "HistoryCleanupView: text."};
inline constexpr LocalizedText image{tableName, "image", "Image", "HistoryCleanupView: image."};
inline constexpr LocalizedText other{tableName, "other", "Other", "HistoryCleanupView: other."};
inline constexpr LocalizedText file{tableName, "file", "File", "HistoryCleanupView: file."};
inline constexpr LocalizedText files{tableName, "files", "Files", "HistoryCleanupView: files."};
// The %s takes the entry's preview, so this text goes with the string overload of qText.
inline constexpr LocalizedText selectItem{tableName, "selectItem", "Select “%s”",
                                          "HistoryCleanupView: selectItem. Arguments: preview."};
inline constexpr LocalizedText selectAll{tableName, "selectAll", "Select All", "HistoryCleanupView: selectAll."};
inline constexpr LocalizedText selectNone{tableName, "selectNone", "Select None", "HistoryCleanupView: selectNone."};
inline constexpr LocalizedText deleteSelected{tableName, "deleteSelected", "Delete Selected (%d)",
                                              "HistoryCleanupView: deleteSelected. Arguments: count."};
inline constexpr LocalizedText deleting{tableName, "deleting", "Deleting…", "HistoryCleanupView: deleting."};
inline constexpr LocalizedText loading{tableName, "loading", "Loading the history…", "HistoryCleanupView: loading."};
inline constexpr LocalizedText emptyHistory{tableName, "emptyHistory", "The history is empty.",
                                            "HistoryCleanupView: emptyHistory."};
inline constexpr LocalizedText noResults{tableName, "noResults", "Nothing matches the search.",
                                         "HistoryCleanupView: noResults."};
// Covers a deletion that took effect in the list but whose saving failed; the view shows it while
// its deletionFailed_ flag is set.
inline constexpr LocalizedText unsavedDeletion{
    tableName, "unsavedDeletion",
    "The deleted entries are gone from the list, but the history could not save the change.",
    "HistoryCleanupView: unsavedDeletion."};
inline constexpr LocalizedText retryStorage{tableName, "retryStorage", "Try Saving Again",
                                            "HistoryCleanupView: retryStorage."};
inline constexpr LocalizedText dismissWarning{tableName, "dismissWarning", "Dismiss",
                                              "HistoryCleanupView: dismissWarning."};

/// The text in the user's language, for a widget.
[[nodiscard]] inline QString qText(const LocalizedText& localizedText) {
    // fromStdString decodes UTF-8, which keeps characters such as the curly quotes and the
    // ellipsis in these texts intact.
    return QString::fromStdString(localized(localizedText));
}
// For texts with one %d. The count is a 64-bit integer, so callers cast their container sizes: 3
// ticked entries turn deleteSelected into "Delete Selected (3)" in English.
[[nodiscard]] inline QString qText(const LocalizedText& localizedText, std::int64_t count) {
    return QString::fromStdString(localized(localizedText, {count}));
}
// For texts with one %s. The argument is expected in UTF-8, because the finished text is decoded
// as such.
[[nodiscard]] inline QString qText(const LocalizedText& localizedText, const std::string& argument) {
    return QString::fromStdString(localized(localizedText, {argument}));
}

}  // namespace corvale::HistoryCleanupTexts
