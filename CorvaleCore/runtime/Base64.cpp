/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time through a
 * 24-bit group. Encoding indexes the alphabet directly, while decoding uses an inverse table built
 * from that same alphabet at compile time, so the two directions cannot disagree. The decoder
 * returns nothing at the first fault, dropping the bytes gathered so far.
 */
#include "CorvaleCore/runtime/Base64.h"

#include <array>

namespace corvale {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int invalid = -1;

constexpr std::array<int, 256> makeDecodingTable() {
    std::array<int, 256> table{};
    table.fill(invalid);
    for (int index = 0; index < 64; ++index) {
        table[static_cast<unsigned char>(alphabet[index])] = index;
    }
    return table;
}

constexpr std::array<int, 256> decodingTable = makeDecodingTable();

}  // namespace

std::string base64Encode(ByteView bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t group = bytes[index] << 16 | bytes[index + 1] << 8 | bytes[index + 2];
        text.push_back(alphabet[group >> 18 & 0x3F]);
        text.push_back(alphabet[group >> 12 & 0x3F]);
        text.push_back(alphabet[group >> 6 & 0x3F]);
        text.push_back(alphabet[group & 0x3F]);
    }
    const std::size_t remaining = bytes.size() - index;
    if (remaining > 0) {
        std::uint32_t group = bytes[index] << 16;
        if (remaining == 2) group |= bytes[index + 1] << 8;
        text.push_back(alphabet[group >> 18 & 0x3F]);
        text.push_back(alphabet[group >> 12 & 0x3F]);
        text.push_back(remaining == 2 ? alphabet[group >> 6 & 0x3F] : '=');
        text.push_back('=');
    }
    return text;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool lastGroup = index + 4 == text.size();
        // Counted in the last group only; an "=" anywhere else reaches the table, which maps it to
        // `invalid`.
        const std::size_t padding = lastGroup ? (text[index + 3] == '=') + (text[index + 2] == '=') : 0;
        // A lone "=" must be the last character; in "Zm=v" a data character follows it.
        if (padding == 1 && text[index + 2] == '=') return std::nullopt;
        std::uint32_t group = 0;
        for (std::size_t offset = 0; offset < 4 - padding; ++offset) {
            const int value = decodingTable[static_cast<unsigned char>(text[index + offset])];
            if (value == invalid) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        // Aligns a short group to 24 bits: "Zg==" gives 25 and 32, so 0x660 << 12 = 0x660000,
        // whose top byte is "f".
        group <<= 6 * padding;
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
        // Canonical form only: the bits that padding drops must be zero.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace corvale
