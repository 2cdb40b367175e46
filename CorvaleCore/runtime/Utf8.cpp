/*
 * Validates UTF-8 and converts UTF-16 to it by hand, bit by bit. Both decoders return no value for
 * malformed input instead of substituting replacement characters.
 */
#include "CorvaleCore/runtime/Utf8.h"

#include <cstdint>

namespace corvale {

namespace {

// Continuation bytes have the top bits 10 and carry six bits of the code point.
bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

bool isSurrogate(char32_t codePoint) { return codePoint >= 0xD800 && codePoint <= 0xDFFF; }

}  // namespace

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t index = 0;
    while (index < size) {
        const std::uint8_t lead = bytes[index];
        if (lead < 0x80) {
            ++index;
            continue;
        }
        std::size_t length = 0;
        char32_t codePoint = 0;
        // The least code point that needs this length. It rejects overlong forms: C0 80 decodes to
        // 0, which is below 0x80.
        char32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end never
        // reads past the text.
        if (size - index < length) return false;
        for (std::size_t offset = 1; offset < length; ++offset) {
            const std::uint8_t next = bytes[index + offset];
            if (!isContinuation(next)) return false;
            // E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC, the euro sign.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < smallest || codePoint > 0x10FFFF || isSurrogate(codePoint)) return false;
        index += length;
    }
    return true;
}

std::optional<std::string> decodeUtf8(ByteView bytes) {
    std::string text = stringOf(bytes);
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

// Expects a Unicode scalar value and does not check for surrogates or values above 0x10FFFF;
// `decodeUtf16External` rules both out before calling.
void appendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::optional<std::string> decodeUtf16External(ByteView bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    // Big-endian unless a byte order mark says otherwise. The mark is removed, so input of a mark
    // alone gives an empty string.
    bool bigEndian = true;
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bytes = bytes.subspan(2);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        bytes = bytes.subspan(2);
    }
    const auto unitAt = [&](std::size_t index) -> char32_t {
        const std::uint8_t first = bytes[2 * index];
        const std::uint8_t second = bytes[2 * index + 1];
        return bigEndian ? (char32_t(first) << 8) | second : (char32_t(second) << 8) | first;
    };
    const std::size_t unitCount = bytes.size() / 2;
    std::string text;
    // A lower bound: a unit yields at least one byte, and a surrogate pair yields four for its two
    // units.
    text.reserve(unitCount);
    for (std::size_t index = 0; index < unitCount; ++index) {
        const char32_t unit = unitAt(index);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;  // a trailing half without its lead
        if (unit < 0xD800 || unit > 0xDBFF) {
            appendUtf8(text, unit);
            continue;
        }
        if (index + 1 == unitCount) return std::nullopt;
        // Consumes the second half here, so the loop goes on after the pair.
        const char32_t trail = unitAt(++index);
        if (trail < 0xDC00 || trail > 0xDFFF) return std::nullopt;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00));
    }
    return text;
}

}  // namespace corvale
