/*
 * Maps each byte to two table digits, high half first, so 0x3A becomes "3a".
 */
#include "CorvaleCore/runtime/Hex.h"

namespace corvale {

std::string lowerHex(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

}  // namespace corvale
