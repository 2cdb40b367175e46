#include "CorvaleCore/runtime/UnicodeText.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <limits>
#include <memory>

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

namespace {

/// `text` without the code points for which `isTrimmed` holds at both ends.
template <typename IsTrimmed>
std::string_view trimming(std::string_view text, IsTrimmed isTrimmed) {
    const std::size_t start = walkCodePoints(text, [&](UChar32 c, std::size_t, std::size_t) { return isTrimmed(c); });
    text.remove_prefix(start);
    std::size_t end = 0;
    walkCodePoints(text, [&](UChar32 c, std::size_t, std::size_t codePointEnd) {
        if (!isTrimmed(c)) end = codePointEnd;
        return true;
    });
    return text.substr(0, end);
}

}  // namespace

std::string_view trimmingHorizontalWhitespace(std::string_view text) {
    return trimming(text, [](UChar32 c) { return u_isblank(c) != 0; });
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
    return trimming(
        text, [](UChar32 c) { return c >= 0 && (u_isUWhiteSpace(c) != 0 || isNewline(static_cast<char32_t>(c))); });
}

namespace {

/// The end of the prefix of valid UTF-8 `text` whose characters (extended grapheme clusters) `accept`
/// takes one after the other, given the byte offset of each character's end; the whole text when
/// the break iterator cannot be made.
template <typename Accept>
std::size_t prefixOfCharactersWhile(std::string_view text, Accept accept) {
    if (!fitsInt32(text.size())) return text.size();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utf8Text(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> characters(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    if (U_FAILURE(status)) return text.size();
    ubrk_setUText(characters.get(), utf8Text.get(), &status);
    if (U_FAILURE(status)) return text.size();
    // With a UTF-8 text the boundaries are byte offsets into it.
    std::size_t boundary = static_cast<std::size_t>(ubrk_first(characters.get()));
    for (;;) {
        const std::int32_t next = ubrk_next(characters.get());
        if (next == UBRK_DONE || !accept(static_cast<std::size_t>(next))) return boundary;
        boundary = static_cast<std::size_t>(next);
    }
}

}  // namespace

std::string_view prefixOfCharacters(std::string_view text, std::size_t count) {
    std::size_t taken = 0;
    return text.substr(0, prefixOfCharactersWhile(text, [&](std::size_t) { return taken++ < count; }));
}

std::string_view prefixOfCharactersWithinBytes(std::string_view text, std::size_t byteLimit) {
    if (text.size() <= byteLimit) return text;
    return text.substr(0, prefixOfCharactersWhile(text, [&](std::size_t end) { return end <= byteLimit; }));
}

}  // namespace corvale
