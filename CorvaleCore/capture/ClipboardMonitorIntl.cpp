/*
 * Defines the monitor's one user-facing text and looks it up through `localized` on each call, so
 * callers get a finished string and need not know its key.
 */
#include "CorvaleCore/capture/ClipboardMonitorIntl.h"

#include "CorvaleCore/runtime/Localization.h"

namespace corvale {

namespace {

constexpr LocalizedText storageLimitExceededText{
    "ClipboardMonitorIntl", "storageLimitExceeded",
    "The copied item was not added to the history because it is larger than the storage limit.",
    "ClipboardMonitor: storageLimitExceeded."};
const LocalizedTextTable table{&storageLimitExceededText};

}  // namespace

std::string ClipboardMonitorIntl::storageLimitExceeded() { return localized(storageLimitExceededText); }

}  // namespace corvale
