#include "CorvaleCore/runtime/UnicodeText.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <limits>
#include <memory>
#include <vector>

namespace corvale {

namespace {

/// Calls `visit(codePoint, start, end)` for each code point of valid UTF-8 `text` until it answers
/// false; returns the byte offset where the walk stopped.
template <typename Visit>
std::size_t walkCodePoints(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 codePoint = 0;
        U8_NEXT(bytes, offset, length, codePoint);
        if (!visit(codePoint, static_cast<std::size_t>(start), static_cast<std::size_t>(offset))) {
            return static_cast<std::size_t>(start);
        }
    }
    return text.size();
}

bool fitsInt32(std::size_t size) { return size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()); }

}  // namespace

bool isValidUtf8(std::string_view text) {
    if (!fitsInt32(text.size())) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t utf16Length = 0;
    u_strFromUTF8(nullptr, 0, &utf16Length, text.data(), static_cast<std::int32_t>(text.size()), &status);
    return U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR;
}

std::optional<std::string> decodeUtf8(ByteView bytes) {
    std::string text = stringOf(bytes);
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> decodeUtf16External(ByteView bytes) {
    if (bytes.size() % 2 != 0 || !fitsInt32(bytes.size())) return std::nullopt;
    bool bigEndian = true;
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bytes = bytes.subspan(2);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        bytes = bytes.subspan(2);
    }
    std::vector<UChar> units(bytes.size() / 2);
    for (std::size_t index = 0; index < units.size(); ++index) {
        const std::uint8_t first = bytes[2 * index];
        const std::uint8_t second = bytes[2 * index + 1];
        units[index] = static_cast<UChar>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    if (units.empty()) return std::string();
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t utf8Length = 0;
    const auto unitCount = static_cast<std::int32_t>(units.size());
    u_strToUTF8(nullptr, 0, &utf8Length, units.data(), unitCount, &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return std::nullopt;
    std::string text(static_cast<std::size_t>(utf8Length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(text.data(), utf8Length, nullptr, units.data(), unitCount, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return text;
}

bool isNewline(char32_t codePoint) {
    switch (u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_LINE_BREAK)) {
        case U_LB_MANDATORY_BREAK:
        case U_LB_CARRIAGE_RETURN:
        case U_LB_LINE_FEED:
        case U_LB_NEXT_LINE:
            return true;
        default:
            return false;
    }
}

std::string_view firstLine(std::string_view text) {
    const std::size_t end = walkCodePoints(text, [](UChar32 c, std::size_t, std::size_t) { return !isNewline(c); });
    return text.substr(0, end);
}

std::string_view trimmingHorizontalWhitespace(std::string_view text) {
    const std::size_t start = walkCodePoints(text, [](UChar32 c, std::size_t, std::size_t) { return u_isblank(c); });
    text.remove_prefix(start);
    std::size_t end = 0;
    walkCodePoints(text, [&end](UChar32 c, std::size_t, std::size_t codePointEnd) {
        if (!u_isblank(c)) end = codePointEnd;
        return true;
    });
    return text.substr(0, end);
}

std::string_view prefixOfCharacters(std::string_view text, std::size_t count) {
    if (count == 0) return {};
    if (!fitsInt32(text.size())) return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utf8Text(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> characters(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    if (U_FAILURE(status)) return text;
    ubrk_setUText(characters.get(), utf8Text.get(), &status);
    if (U_FAILURE(status)) return text;
    std::int32_t boundary = ubrk_first(characters.get());
    for (std::size_t index = 0; index < count; ++index) {
        const std::int32_t next = ubrk_next(characters.get());
        if (next == UBRK_DONE) return text;
        boundary = next;
    }
    // With a UTF-8 text the boundaries are byte offsets into it.
    return text.substr(0, static_cast<std::size_t>(boundary));
}

}  // namespace corvale
