#pragma once

#include "CorvaleCore/runtime/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// Standard Base64 (RFC 4648, section 4) with "=" padding and no line breaks.
[[nodiscard]] std::string base64Encode(ByteView bytes);

/// The bytes encoded in `text`: standard alphabet, padded to a multiple of four characters, no
/// white space, zero bits after the last data bit. Nothing for any other text.
[[nodiscard]] std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace corvale
