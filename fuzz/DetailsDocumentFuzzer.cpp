// The details document stored with every history record and read back from the database. A decoded
// document must survive encoding unchanged, and its file URLs must be canonical.
#include "CorvaleCore/model/HistoryRecord.h"
#include "fuzz/FuzzInvariant.h"

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto details = HistoryRecord::Details::decode(fuzz::inputBytes(data, size));
    if (!details) return 0;
    auto encoded = details->encode();
    fuzz::require(encoded.has_value(), "a decoded details document can be encoded");
    fuzz::require(HistoryRecord::Details::decode(*encoded) == *details,
                  "a decoded details document encodes to the same document");
    for (const FileUrl& file : details->files) {
        fuzz::require(FileUrl::parse(file.absoluteString()) == file, "a file URL reads back from its text");
        fuzz::require(!file.path().empty() && file.path().front() == '/', "a file URL names an absolute path");
    }
    return 0;
}
