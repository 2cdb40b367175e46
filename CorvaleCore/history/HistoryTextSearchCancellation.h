#pragma once

#include "CorvaleCore/runtime/CancellationFlag.h"

namespace corvale {

/// Carries the cancellation of one text search from the history window to the history worker queue:
/// the window raises it from the main thread, the search reads it before every record and every
/// representation it examines. A new flag per search; raising it is final.
using HistoryTextSearchCancellation = CancellationFlag;

}  // namespace corvale
