#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvale {

/// What the capture helper is asked to read. It travels on the helper's command line as the
/// Base64 text of a JSON object with the keys "name", "changeCount", "includeSensitive",
/// "byteLimit" and "originOnly", all required.
struct ClipboardReadRequest {
    /// The pasteboard to read.
    std::string name;
    /// The change count the caller saw; the helper reads only while the pasteboard still has it.
    std::int64_t changeCount = 0;
    /// Whether snapshots with sensitive markers may be captured.
    bool includeSensitive = false;
    /// The byte budget of the snapshot.
    std::int64_t byteLimit = 0;
    /// Read only the origin token, not the contents.
    bool originOnly = false;

    /// A request whose byte limit is clamped into 0 ... `CaptureDefaults::payloadByteLimit`.
    [[nodiscard]] static ClipboardReadRequest make(std::string name, std::int64_t changeCount, bool includeSensitive,
                                                   std::int64_t byteLimit, bool originOnly);

    [[nodiscard]] Bytes encodeJson() const;

    /// The request in `json`, values taken as they arrive; fails when a key is missing or has
    /// the wrong type.
    [[nodiscard]] static Result<ClipboardReadRequest> decodeJson(ByteView json);

    /// The helper's one command-line argument: the Base64 text of the JSON.
    [[nodiscard]] std::string commandLineArgument() const;

    /// The request in the helper's command-line argument.
    [[nodiscard]] static Result<ClipboardReadRequest> fromCommandLineArgument(std::string_view argument);

    bool operator==(const ClipboardReadRequest&) const = default;
};

}  // namespace corvale
