#pragma once

#include "CorvaleCore/runtime/Error.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvale {

namespace ErrorDomain {
/// Errors of encoding and decoding keyed records (JSON documents, property lists).
inline constexpr std::string_view coding = "Corvale.Coding";
}  // namespace ErrorDomain

/// The coding path of `key` in the record at `codingPath` (the key alone for the root).
[[nodiscard]] std::string keyPath(std::string_view codingPath, std::string_view key);

/// The coding path of element `index` of the array at `codingPath`.
[[nodiscard]] std::string elementPath(std::string_view codingPath, std::size_t index);

/// A decoding error that names where in the record it happened, for example
/// "The data couldn't be read: the value for “pasteboardItems[0].representations” is missing."
/// Every error of this file is of the domain `ErrorDomain::coding` (table "CodingValueIntl"); an
/// empty coding path is shown as "(root)".
[[nodiscard]] Error keyNotFoundError(std::string_view codingPath);
[[nodiscard]] Error typeMismatchError(std::string_view codingPath, std::string_view expectedType);
[[nodiscard]] Error corruptedDataError(std::string_view codingPath, std::string_view problem);

/// The value at `codingPath` cannot be written in the container; `problem` says why.
[[nodiscard]] Error unencodableError(std::string_view codingPath, std::string_view problem);

/// A document nests arrays and dictionaries deeper than `CodingValue::depthLimit`.
[[nodiscard]] Error nestedTooDeeplyError();

}  // namespace corvale
