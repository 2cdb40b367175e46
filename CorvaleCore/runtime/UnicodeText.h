#pragma once

#include "CorvaleCore/runtime/Bytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// Unicode text helpers backed by ICU. Pure functions, usable from any thread.

/// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view text);

/// `bytes` as text when they are well-formed UTF-8; nothing otherwise.
[[nodiscard]] std::optional<std::string> decodeUtf8(ByteView bytes);

/// UTF-16 text in its external representation, as UTF-8: a leading byte-order mark selects the byte
/// order and is dropped; without one the bytes are big-endian. Nothing for an odd number of bytes or
/// an unpaired surrogate.
[[nodiscard]] std::optional<std::string> decodeUtf16External(ByteView bytes);

/// Whether `codePoint` ends a line: line feed, carriage return, next line, vertical tab, form feed,
/// line separator and paragraph separator (the characters with a mandatory line break).
[[nodiscard]] bool isNewline(char32_t codePoint);

/// The text before the first newline character of valid UTF-8 `text` (all of it when there is none).
[[nodiscard]] std::string_view firstLine(std::string_view text);

/// Valid UTF-8 `text` without the horizontal white space (tabs and space separators, never newlines)
/// at both ends.
[[nodiscard]] std::string_view trimmingHorizontalWhitespace(std::string_view text);

/// The first `count` user-perceived characters (extended grapheme clusters) of valid UTF-8 `text`.
[[nodiscard]] std::string_view prefixOfCharacters(std::string_view text, std::size_t count);

}  // namespace corvale
