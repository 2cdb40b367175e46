#pragma once

#include "CorvaleCore/coding/CodingValue.h"
#include "CorvaleCore/runtime/Result.h"

#include <string>
#include <string_view>

namespace corvale {

/// Compact JSON text (no white space, keys in dictionary order): bytes as standard Base64 strings,
/// dates as numbers of seconds since the reference date. Fails for a real that is not finite and for
/// a string or key that is not valid UTF-8.
[[nodiscard]] Result<std::string> encodeJson(const CodingValue& value);

/// The tree of a JSON document. Fails with a description of the syntax error, and for a document
/// that nests arrays and objects deeper than `CodingValue::depthLimit`. When a key occurs twice in an
/// object, the last value counts, at the place of the first.
[[nodiscard]] Result<CodingValue> decodeJson(std::string_view text);

}  // namespace corvale
