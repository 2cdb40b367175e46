// The stored form of a global shortcut, kept in the preferences. A decoded hot key must survive
// encoding unchanged, and checking it must not depend on anything but its key and modifiers.
#include "CorvaleCore/shortcuts/HotKey.h"
#include "fuzz/FuzzInvariant.h"

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto hotKey = decodeHotKey(fuzz::inputBytes(data, size));
    if (!hotKey) return 0;
    auto encoded = encodeHotKey(*hotKey);
    fuzz::require(encoded.has_value(), "a decoded hot key can be encoded");
    fuzz::require(decodeHotKey(*encoded) == *hotKey, "a decoded hot key encodes to the same hot key");
    HotKey shown = *hotKey;
    shown.displayString.clear();
    fuzz::require(shown.validationMessage() == hotKey->validationMessage(),
                  "the display text plays no part in validation");
    return 0;
}
