// The leases file (clipboard token → export folder → bytes) read at start-up. A decoded file must
// survive encoding unchanged; the bytes of a valid one are counted without overflow and never
// negative.
#include "CorvaleCore/storage/PayloadOwnership.h"
#include "fuzz/FuzzInvariant.h"

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto leases = PayloadOwnership::decodeLeases(fuzz::inputText(data, size));
    if (!leases) return 0;
    auto encoded = PayloadOwnership::encodeLeases(*leases);
    fuzz::require(encoded.has_value(), "decoded leases can be encoded");
    fuzz::require(PayloadOwnership::decodeLeases(*encoded) == *leases, "decoded leases encode to the same leases");
    if (!PayloadOwnership::areValid(*leases) || leases->empty()) return 0;

    // As the payload store loads them: only the lease of the token on the clipboard stays.
    PayloadOwnership ownership;
    ownership.load(*leases, leases->begin()->first);
    fuzz::require(ownership.leasedBytes({}) >= 0, "leased bytes are never negative");
    const std::set<std::string> pinned = ownership.pinnedFolders();
    fuzz::require(ownership.leasedBytes(pinned) == 0, "excluding every pinned folder leaves no leased bytes");
    return 0;
}
