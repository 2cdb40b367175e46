// The list of applications whose copies are ignored, kept in the preferences. A decoded list must
// survive encoding unchanged.
#include "CorvaleCore/capture/IgnoredApplication.h"
#include "fuzz/FuzzInvariant.h"

#include <set>
#include <string>

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rules = decodeIgnoredApplications(fuzz::inputBytes(data, size));
    if (!rules) return 0;
    auto encoded = encodeIgnoredApplications(*rules);
    fuzz::require(encoded.has_value(), "a decoded rule list can be encoded");
    fuzz::require(decodeIgnoredApplications(*encoded) == *rules, "a decoded rule list encodes to the same list");
    // As the settings keep the list: without blank identifiers and repeats.
    const auto kept = deduplicatedIgnoredApplications(*rules);
    std::set<std::string> identities;
    for (const IgnoredApplication& rule : kept)
        fuzz::require(identities.insert(rule.id()).second, "kept rules have distinct identities");
    fuzz::require(deduplicatedIgnoredApplications(kept) == kept, "deduplicating twice changes nothing");
    return 0;
}
