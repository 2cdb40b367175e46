/*
 * Runs a plan's fields through a stager; the check it passes shares the cancellation flag, so a
 * later cancel is seen.
 */
#include "CorvaleCore/history/HistoryCapturePlan.h"

#include "CorvaleCore/history/HistoryCaptureStager.h"

namespace corvale {

Result<HistoryRecord> HistoryCapturePlan::stage() const {
    return HistoryCaptureStager(payloads).prepare(original, folder, cacheFiles, byteLimit, storageAvailable,
                                                  [flag = cancellation] { return flag->isCancelled(); });
}

}  // namespace corvale
