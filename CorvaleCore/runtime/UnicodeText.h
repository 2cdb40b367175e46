#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvale {

/// Unicode text helpers backed by ICU: line breaks, white space and user-perceived characters of
/// valid UTF-8 text. Pure functions, usable from any thread.

/// Whether `codePoint` ends a line: line feed, carriage return, next line, vertical tab, form feed,
/// line separator and paragraph separator (the characters with a mandatory line break).
[[nodiscard]] bool isNewline(char32_t codePoint);

/// The text before the first newline character of valid UTF-8 `text` (all of it when there is none).
[[nodiscard]] std::string_view firstLine(std::string_view text);

/// `text` on one line: every newline character (see `isNewline`) replaced by a space.
[[nodiscard]] std::string newlinesReplacedBySpaces(std::string_view text);

/// Valid UTF-8 `text` without the horizontal white space (tabs and space separators, never newlines)
/// at both ends.
[[nodiscard]] std::string_view trimmingHorizontalWhitespace(std::string_view text);

/// `text` without the Unicode white space and newlines at both ends. A malformed UTF-8 sequence counts
/// as a character that is neither.
[[nodiscard]] std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

/// The first Unicode scalar of valid UTF-8 `text`, as its UTF-8 bytes; empty for an empty text.
[[nodiscard]] std::string_view firstScalar(std::string_view text);

/// Valid UTF-8 `text` upper-cased by the full Unicode mapping, independent of the user's language
/// ("ß" becomes "SS").
[[nodiscard]] std::string uppercased(std::string_view text);

/// Valid UTF-8 `text` lower-cased by the full Unicode mapping, independent of the user's language.
[[nodiscard]] std::string lowercased(std::string_view text);

/// The first `count` user-perceived characters (extended grapheme clusters) of valid UTF-8 `text`.
[[nodiscard]] std::string_view prefixOfCharacters(std::string_view text, std::size_t count);

/// The longest prefix of whole user-perceived characters of valid UTF-8 `text` that is at most
/// `byteLimit` bytes long.
[[nodiscard]] std::string_view prefixOfCharactersWithinBytes(std::string_view text, std::size_t byteLimit);

}  // namespace corvale
