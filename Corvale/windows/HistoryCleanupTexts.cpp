/*
 * Collects the addresses of the history window's texts into one constant table; a namespace-scope
 * object in a single source file, it is constructed just once per program.
 */
#include "Corvale/windows/HistoryCleanupTexts.h"

namespace corvale::HistoryCleanupTexts {

namespace {

const LocalizedTextTable table{
    &title,        &itemCount,       &selectedCount, &search,         &previewColumn, &itemColumn, &typeColumn,
    &storedColumn, &sizeColumn,      &text,          &image,          &other,         &file,       &files,
    &selectItem,   &selectAll,       &selectNone,    &deleteSelected, &deleting,      &loading,    &emptyHistory,
    &noResults,    &unsavedDeletion, &retryStorage,  &dismissWarning};

}  // namespace

}  // namespace corvale::HistoryCleanupTexts
