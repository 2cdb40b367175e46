/*
 * Builds the errors that coding reports, along with the paths that say where in a value tree they
 * arose. Callers extend a path with keyPath or elementPath as they descend and pass it to one of
 * the error functions. Those fill a localized text with the path and a detail, and give the result
 * the coding domain. An empty path stands for the root.
 */
#include "CorvaleCore/coding/CodingError.h"

#include "CorvaleCore/coding/CodingValue.h"
#include "CorvaleCore/runtime/Localization.h"

namespace corvale {

namespace {

constexpr LocalizedText keyNotFoundText{"CodingValueIntl", "keyNotFound",
                                        "The data couldn’t be read because the value for “%1$s” is missing.",
                                        "CodingValue: keyNotFound. Arguments: codingPath."};
constexpr LocalizedText typeMismatchText{"CodingValueIntl", "typeMismatch",
                                         "The data couldn’t be read because the value for “%1$s” is not %2$s.",
                                         "CodingValue: typeMismatch. Arguments: codingPath, expectedType (an English "
                                         "type name such as \"a string\")."};
constexpr LocalizedText corruptedDataText{"CodingValueIntl", "corruptedData",
                                          "The data couldn’t be read because the value for “%1$s” is invalid: %2$s.",
                                          "CodingValue: corruptedData. Arguments: codingPath, problem (English)."};
constexpr LocalizedText unencodableText{"CodingValueIntl", "unencodable",
                                        "The data couldn’t be written because the value for “%1$s” is invalid: %2$s.",
                                        "CodingValue: unencodable. Arguments: codingPath, problem (English)."};
// Here the first argument is the depth limit and not a path, so nestedTooDeeplyError fills this
// text itself instead of going through codingError.
constexpr LocalizedText nestedTooDeeply{"CodingValueIntl", "nestedTooDeeply",
                                        "The data couldn’t be read because it is nested more than %1$s levels deep.",
                                        "CodingValue: nestedTooDeeply. Arguments: limit."};
const LocalizedTextTable table{&keyNotFoundText, &typeMismatchText, &corruptedDataText, &unencodableText,
                               &nestedTooDeeply};

std::string displayedPath(std::string_view codingPath) {
    return codingPath.empty() ? std::string("(root)") : std::string(codingPath);
}

// Passes the path as the first argument and the detail as the second. A text that uses only the
// first, such as keyNotFoundText, gets an empty detail.
Error codingError(const LocalizedText& text, std::string_view codingPath, std::string_view detail) {
    return corvaleError(ErrorDomain::coding, localized(text, {displayedPath(codingPath), std::string(detail)}));
}

}  // namespace

// A key at the root gets no leading dot: "list" under an empty path stays "list", while "name"
// under "list[1]" becomes "list[1].name".
std::string keyPath(std::string_view codingPath, std::string_view key) {
    if (codingPath.empty()) return std::string(key);
    std::string path(codingPath);
    path += '.';
    path += key;
    return path;
}

// Indexes count from zero, and an element of a root array has a path such as "[0]".
std::string elementPath(std::string_view codingPath, std::size_t index) {
    return std::string(codingPath) + "[" + std::to_string(index) + "]";
}

Error keyNotFoundError(std::string_view codingPath) { return codingError(keyNotFoundText, codingPath, {}); }

// The expected type needs its article, as in "a string", because the sentence reads "is not"
// directly before it.
Error typeMismatchError(std::string_view codingPath, std::string_view expectedType) {
    return codingError(typeMismatchText, codingPath, expectedType);
}

// For reading; unencodableError is the counterpart for writing. In both, the problem is a fragment
// without a full stop, since the text adds one.
Error corruptedDataError(std::string_view codingPath, std::string_view problem) {
    return codingError(corruptedDataText, codingPath, problem);
}

Error unencodableError(std::string_view codingPath, std::string_view problem) {
    return codingError(unencodableText, codingPath, problem);
}

// Takes no path, so a check that knows only object numbers can report it. The limit in the message
// comes from the same constant that the check uses, so the two cannot drift apart.
Error nestedTooDeeplyError() {
    return corvaleError(ErrorDomain::coding, localized(nestedTooDeeply, {std::to_string(CodingValue::depthLimit)}));
}

}  // namespace corvale
