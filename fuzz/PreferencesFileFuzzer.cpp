// The preferences file. Whatever it holds is written back: the values of a decoded document must
// survive encoding unchanged, and the document can always be encoded.
#include "CorvaleCore/settings/PreferencesFile.h"
#include "fuzz/FuzzInvariant.h"

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto values = PreferencesFile::decodeDocument(fuzz::inputText(data, size));
    if (!values) return 0;
    auto encoded = PreferencesFile::encodeDocument(*values);
    fuzz::require(encoded.has_value(), "decoded preferences can be encoded");
    fuzz::require(PreferencesFile::decodeDocument(*encoded) == *values,
                  "decoded preferences encode to the same values");
    return 0;
}
