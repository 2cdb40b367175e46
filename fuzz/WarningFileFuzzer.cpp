// The warning file that keeps the history's one issue (a skipped copy, unsaved history) across
// restarts. A decoded issue must survive encoding unchanged.
#include "CorvaleCore/history/HistoryIssue.h"
#include "fuzz/FuzzInvariant.h"

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto issue = HistoryIssue::decodeJson(fuzz::inputBytes(data, size));
    if (!issue) return 0;
    auto encoded = issue->encodeJson();
    fuzz::require(encoded.has_value(), "a decoded issue can be encoded");
    fuzz::require(HistoryIssue::decodeJson(*encoded) == *issue, "a decoded issue encodes to the same issue");
    return 0;
}
