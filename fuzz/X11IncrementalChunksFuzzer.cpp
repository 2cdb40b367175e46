// The chunks of an INCR transfer, as a hostile owner may send them (any types, any sizes, any
// number), put together within a byte limit, and the reply converted to a representation. The data
// must be exactly the chunks taken, never more than the limit, of one accepted type; text
// conversions must give UTF-8.
#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"
#include "CorvaleCore/platform/x11/X11IncrementalReception.h"
#include "CorvaleCore/runtime/Utf8.h"
#include "fuzz/FuzzInvariant.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>

using namespace corvale;
using namespace corvale::x11;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // A few small atoms, so that types repeat and match often; 0 is None.
    const std::array<xcb_atom_t, 2> accepted{input.ConsumeIntegralInRange<xcb_atom_t>(0, 4),
                                             input.ConsumeIntegralInRange<xcb_atom_t>(0, 4)};
    const auto byteLimit = input.ConsumeIntegralInRange<std::uint64_t>(0, 4096);
    X11IncrementalReception reception(accepted, byteLimit);

    Bytes taken;
    auto progress = X11IncrementalReception::Progress::awaitingChunk;
    while (progress == X11IncrementalReception::Progress::awaitingChunk && input.remaining_bytes() > 0) {
        const auto type = input.ConsumeIntegralInRange<xcb_atom_t>(0, 4);
        const Bytes chunk = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 512));
        const std::uint64_t remaining = reception.remainingBytes();
        progress = reception.receive(type, chunk);
        if (progress == X11IncrementalReception::Progress::awaitingChunk) {
            fuzz::require(chunk.size() <= remaining, "a chunk taken fits in the remaining bytes");
            taken.insert(taken.end(), chunk.begin(), chunk.end());
        }
        if (progress == X11IncrementalReception::Progress::exceedsLimit) {
            fuzz::require(chunk.size() > remaining, "only a chunk beyond the limit exceeds it");
        }
    }
    if (progress != X11IncrementalReception::Progress::complete) return 0;
    fuzz::require(std::ranges::find(accepted, reception.type()) != accepted.end(), "the data has an accepted type");
    fuzz::require(reception.type() != XCB_ATOM_NONE, "the data has a type");
    Bytes received = reception.takeData();
    fuzz::require(received == taken, "the data is the chunks taken, in order");
    fuzz::require(received.size() <= byteLimit, "the data fits in the byte limit");

    // The reply becomes a representation.
    const std::array<std::string_view, 4> replyTypes{"UTF8_STRING", "STRING", "COMPOUND_TEXT", "TEXT"};
    const std::string_view replyType = replyTypes[reception.type() % replyTypes.size()];
    for (const FormatConversion conversion : {FormatConversion::latin1ToUtf8, FormatConversion::utf8OrLatin1}) {
        const auto text = convertReply(conversion, replyType, received);
        fuzz::require(text && isValidUtf8(stringOf(*text)), "legacy text converts to UTF-8");
    }
    if (const auto text = convertReply(FormatConversion::textReply, replyType, received);
        text && replyType != "UTF8_STRING") {
        fuzz::require(isValidUtf8(stringOf(*text)), "TEXT replies in legacy encodings convert to UTF-8");
    }
    fuzz::require(convertReply(FormatConversion::none, replyType, received) == received, "data passes unchanged");
    if (const auto latin1 = utf8ToLatin1(received)) {
        fuzz::require(latin1ToUtf8(*latin1) == received, "Latin-1 text converts back to the same UTF-8");
    }
    return 0;
}
