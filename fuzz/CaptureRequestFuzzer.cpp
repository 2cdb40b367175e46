// The capture helper's request: the Base64 command-line argument the helper is started with, and the
// JSON document inside it. A decoded request must survive encoding unchanged.
#include "CorvaleCore/capture/ClipboardReadRequest.h"
#include "fuzz/FuzzInvariant.h"

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto request = ClipboardReadRequest::fromCommandLineArgument(fuzz::inputText(data, size))) {
        fuzz::require(ClipboardReadRequest::fromCommandLineArgument(request->commandLineArgument()) == *request,
                      "a decoded command-line request encodes to the same request");
    }
    if (auto request = ClipboardReadRequest::decodeJson(fuzz::inputBytes(data, size))) {
        fuzz::require(ClipboardReadRequest::decodeJson(request->encodeJson()) == *request,
                      "a decoded JSON request encodes to the same request");
    }
    return 0;
}
