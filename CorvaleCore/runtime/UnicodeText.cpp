/*
 * Walks UTF-8 text with ICU to find newlines, trim white space, map case and cut at character
 * boundaries. Most functions pass a small callback to a shared walker, by code point or by
 * grapheme cluster, and turn the byte offset it returns into a view. Those views point into the
 * caller's text and are valid only as long as it is; the case mappings and the newline replacement
 * build new strings.
 */
#include "CorvaleCore/runtime/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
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
        // Moves `offset` past the whole sequence, and yields a negative `codePoint` when the
        // sequence is malformed.
        U8_NEXT(bytes, offset, length, codePoint);
        if (!visit(codePoint, static_cast<std::size_t>(start), static_cast<std::size_t>(offset))) {
            // The refused code point is left out: the offset returned is where it starts, so the
            // caller can use it directly as a prefix length.
            return static_cast<std::size_t>(start);
        }
    }
    return text.size();
}

// A negative value is ICU's mark for a malformed sequence and counts as neither, which is what
// stops the trimming there.
bool isWhitespaceOrNewline(UChar32 codePoint) {
    return codePoint >= 0 && (u_isUWhiteSpace(codePoint) || isNewline(static_cast<char32_t>(codePoint)));
}

bool fitsInt32(std::size_t size) { return size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()); }

/// `text` with `map` applied to its UTF-16 form; unchanged when ICU cannot take its length.
template <typename Map>
std::string caseMapped(std::string_view text, Map map) {
    if (!fitsInt32(text.size())) return std::string(text);
    // The mapping works on a UTF-16 copy that can change length, as when "ß" becomes the two
    // letters "SS", so it cannot be done in place on the UTF-8 bytes.
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    map(unicode);
    std::string mapped;
    unicode.toUTF8String(mapped);
    return mapped;
}

}  // namespace

// Decides by the Unicode line-break class. Vertical tab, form feed and the line and paragraph
// separators share the mandatory-break class, while CR, LF and next line each have a class of
// their own.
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

// Copies the stretches between newlines in one piece; `copied` is the end of the last newline
// handled. CR LF counts as two: in "a\r\nb" the CR yields "a ", the LF adds an empty stretch and
// another space, and the result is "a  b". A newline takes at least one byte, so the result never
// outgrows the reserved size.
std::string newlinesReplacedBySpaces(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    std::size_t copied = 0;
    walkCodePoints(text, [&](UChar32 c, std::size_t start, std::size_t end) {
        if (c >= 0 && isNewline(static_cast<char32_t>(c))) {
            line.append(text.substr(copied, start - copied));
            line.push_back(' ');
            copied = end;
        }
        return true;
    });
    line.append(text.substr(copied));
    return line;
}

std::string_view trimmingHorizontalWhitespace(std::string_view text) {
    const std::size_t start = walkCodePoints(text, [](UChar32 c, std::size_t, std::size_t) { return u_isblank(c); });
    text.remove_prefix(start);
    // Remembers the end of the last non-blank code point, so blanks inside the text stay. For "
    // \ta b " the first walk removes 2 bytes, `end` settles at 3 and "a b" remains. Text of blanks
    // alone leaves `end` at 0.
    std::size_t end = 0;
    walkCodePoints(text, [&end](UChar32 c, std::size_t, std::size_t codePointEnd) {
        if (!u_isblank(c)) end = codePointEnd;
        return true;
    });
    return text.substr(0, end);
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 codePoint = 0;
        U8_NEXT(data, next, length, codePoint);
        if (!isWhitespaceOrNewline(codePoint)) break;
        start = next;
    }
    std::int32_t end = length;
    // Steps backwards from the end and never before `start`, so only the trimmed code points and
    // one more are decoded. When all was white space, `start` equals `length` and the result is
    // empty.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 codePoint = 0;
        U8_PREV(data, start, previous, codePoint);
        if (!isWhitespaceOrNewline(codePoint)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string_view firstScalar(std::string_view text) {
    // Accepts only the code point at offset 0, so the walk stops where the second one starts, or
    // at the end if there is none.
    const std::size_t end = walkCodePoints(text, [](UChar32, std::size_t start, std::size_t) { return start == 0; });
    return text.substr(0, end);
}

std::string uppercased(std::string_view text) {
    // The root locale keeps language rules out, so "i" becomes "I" even for a Turkish user.
    return caseMapped(text, [](icu::UnicodeString& unicode) { unicode.toUpper(icu::Locale::getRoot()); });
}

std::string lowercased(std::string_view text) {
    return caseMapped(text, [](icu::UnicodeString& unicode) { unicode.toLower(icu::Locale::getRoot()); });
}

namespace {

/// The end of the prefix of valid UTF-8 `text` whose characters (extended grapheme clusters) `accept`
/// takes one after the other, given the byte offset of each character's end; the whole text when
/// the break iterator cannot be made.
template <typename Accept>
std::size_t prefixOfCharactersWhile(std::string_view text, Accept accept) {
    if (!fitsInt32(text.size())) return text.size();
    UErrorCode status = U_ZERO_ERROR;
    // Reads the caller's bytes in place, without a UTF-16 copy.
    std::unique_ptr<UText, decltype(&utext_close)> utf8Text(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> characters(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    // One check covers both calls, because ICU functions do nothing when handed a status that
    // already failed.
    if (U_FAILURE(status)) return text.size();
    ubrk_setUText(characters.get(), utf8Text.get(), &status);
    if (U_FAILURE(status)) return text.size();
    // With a UTF-8 text the boundaries are byte offsets into it.
    std::size_t boundary = static_cast<std::size_t>(ubrk_first(characters.get()));
    for (;;) {
        const std::int32_t next = ubrk_next(characters.get());
        // A refused character ends the prefix at the boundary before it; at the end of the text,
        // `boundary` is already the text's last one.
        if (next == UBRK_DONE || !accept(static_cast<std::size_t>(next))) return boundary;
        boundary = static_cast<std::size_t>(next);
    }
}

}  // namespace

std::string_view prefixOfCharacters(std::string_view text, std::size_t count) {
    std::size_t taken = 0;
    // With "abc" and a count of 2, the ends 1 and 2 are accepted, 3 is refused and the prefix is 2
    // bytes. A count of 0 refuses the first character.
    return text.substr(0, prefixOfCharactersWhile(text, [&](std::size_t) { return taken++ < count; }));
}

std::string_view prefixOfCharactersWithinBytes(std::string_view text, std::size_t byteLimit) {
    if (text.size() <= byteLimit) return text;
    // Ends only grow, so the first one past the limit settles the result. For "ab" plus an 18-byte
    // emoji and a limit of 19, the ends are 1, 2 and 20, which gives "ab".
    return text.substr(0, prefixOfCharactersWhile(text, [&](std::size_t end) { return end <= byteLimit; }));
}

}  // namespace corvale
