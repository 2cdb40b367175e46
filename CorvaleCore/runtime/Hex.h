#pragma once

#include "CorvaleCore/runtime/Bytes.h"

#include <optional>
#include <string>

namespace corvale {

/// The value of one hexadecimal digit of either case; nothing for any other character.
[[nodiscard]] constexpr std::optional<int> hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

/// Lower-case hexadecimal text of `bytes`, two digits per byte.
[[nodiscard]] std::string lowerHex(ByteView bytes);

}  // namespace corvale
