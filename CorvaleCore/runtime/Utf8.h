#pragma once

#include "CorvaleCore/runtime/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// Checking and converting UTF-8 and UTF-16 byte strings, without any Unicode tables, so that the
/// capture helper can use them without loading a Unicode library. Pure functions, any thread.

/// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view text);

/// `bytes` as text when they are well-formed UTF-8; nothing otherwise.
[[nodiscard]] std::optional<std::string> decodeUtf8(ByteView bytes);

/// UTF-16 text in its external representation, as UTF-8: a leading byte-order mark selects the byte
/// order and is dropped; without one the bytes are big-endian. Nothing for an odd number of bytes or
/// an unpaired surrogate.
[[nodiscard]] std::optional<std::string> decodeUtf16External(ByteView bytes);

/// Appends the UTF-8 encoding of `codePoint`, a Unicode scalar value, to `text`.
void appendUtf8(std::string& text, char32_t codePoint);

}  // namespace corvale
