// The capture helper's result: the binary property list it writes to its standard output, read by
// the application. A decoded result, clipboard item included, must encode again, and after that one
// encoding (which writes dates with whole microseconds) read back unchanged.
#include "CorvaleCore/capture/ClipboardReadResult.h"
#include "CorvaleCore/runtime/Utf8.h"
#include "fuzz/FuzzInvariant.h"

#include <cmath>
#include <limits>

using namespace corvale;

namespace {

/// Whether a property list can hold `date`: whole seconds from the reference date fit 32 bits.
bool isEncodable(Date date) {
    const double seconds = date.secondsSinceReferenceDate;
    return std::isfinite(seconds) && seconds >= std::numeric_limits<std::int32_t>::min() &&
           seconds < static_cast<double>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result = ClipboardReadResult::decodePropertyList(fuzz::inputBytes(data, size));
    if (!result) return 0;
    if (result->item) {
        // What the application derives from every item it accepts.
        const ClipboardItem& item = *result->item;
        (void)item.kind();
        (void)item.text();
        (void)item.rawType();
        (void)item.fileURLs();
        (void)item.clipboardOrigin();
        const std::string preview = item.preview();
        fuzz::require(isValidUtf8(preview) && preview.find('\n') == std::string::npos,
                      "a preview is one line of UTF-8 text");
        if (!isEncodable(result->item->date())) return 0;
    }
    auto encoded = result->encodePropertyList();
    fuzz::require(encoded.has_value(), "a decoded result can be encoded");
    auto decoded = ClipboardReadResult::decodePropertyList(*encoded);
    fuzz::require(decoded.has_value(), "an encoded result can be decoded");
    fuzz::require(decoded->changeCount == result->changeCount && decoded->origin == result->origin &&
                      decoded->rejection == result->rejection && decoded->item.has_value() == result->item.has_value(),
                  "encoding keeps the result");
    if (result->item) {
        fuzz::require(decoded->item->id() == result->item->id() &&
                          decoded->item->pasteboardItems() == result->item->pasteboardItems() &&
                          decoded->item->isSensitive() == result->item->isSensitive(),
                      "encoding keeps the item, all but the date's fraction of a microsecond");
    }
    auto again = decoded->encodePropertyList();
    fuzz::require(again.has_value() && ClipboardReadResult::decodePropertyList(*again) == decoded,
                  "an encoded result reads back unchanged");
    return 0;
}
