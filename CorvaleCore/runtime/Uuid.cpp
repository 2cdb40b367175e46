/*
 * Generates, reads and writes 16-byte identifiers. Reading and writing share one table of dash
 * positions, counted in characters of the 36-character text, so the two agree on the layout.
 */
#include "CorvaleCore/runtime/Uuid.h"

#include "CorvaleCore/runtime/Hex.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace corvale {

namespace {

constexpr std::array<std::size_t, 4> dashPositions{8, 13, 18, 23};
constexpr std::size_t textLength = 36;

bool isDashPosition(std::size_t index) {
    for (std::size_t position : dashPositions) {
        if (index == position) return true;
    }
    return false;
}

}  // namespace

Uuid Uuid::random() {
    Uuid uuid;
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // resumes after the bytes already filled.
    while (filled < uuid.bytes.size()) {
        const ssize_t count = getrandom(uuid.bytes.data() + filled, uuid.bytes.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            // Without the kernel's random source no identifier is safe to hand out.
            std::abort();
        }
        filled += static_cast<std::size_t>(count);
    }
    // The high half of byte 6 becomes the version and the top two bits of byte 8 the variant: 0xFF
    // turns into 0x4F and 0xBF. The other 122 bits stay random.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // With the length fixed, the last digit pair starts at 34, so index + 1 stays inside the text.
    if (text.size() != textLength) return std::nullopt;
    Uuid uuid;
    std::size_t byteIndex = 0;
    for (std::size_t index = 0; index < textLength;) {
        if (isDashPosition(index)) {
            if (text[index] != '-') return std::nullopt;
            ++index;
            continue;
        }
        const auto high = hexDigitValue(text[index]);
        const auto low = hexDigitValue(text[index + 1]);
        if (!high || !low) return std::nullopt;
        uuid.bytes[byteIndex++] = static_cast<std::uint8_t>(*high << 4 | *low);
        index += 2;
    }
    return uuid;
}

std::string Uuid::string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(textLength);
    for (std::size_t byteIndex = 0; byteIndex < bytes.size(); ++byteIndex) {
        // The length so far is the next character's position: after four bytes it is 8, and a dash
        // goes in before byte 4.
        if (isDashPosition(text.size())) text.push_back('-');
        text.push_back(digits[bytes[byteIndex] >> 4]);
        text.push_back(digits[bytes[byteIndex] & 0x0F]);
    }
    return text;
}

}  // namespace corvale
