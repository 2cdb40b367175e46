/*
 * Turns a clipboard read request into one command-line argument and back. Encoding goes from the
 * struct to JSON bytes to Base64 text; decoding runs the same steps backwards and stops at the
 * first failure. Every failure becomes an error in the capture domain with a localised message,
 * naming the key where one is at fault. The byte limit is clamped only when a request is built
 * through make(), so a decoded request can carry a limit outside that range.
 */
#include "CorvaleCore/capture/ClipboardReadRequest.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/CaptureError.h"
#include "CorvaleCore/runtime/Base64.h"
#include "CorvaleCore/runtime/Localization.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace corvale {

namespace {

constexpr LocalizedText notBase64Text{"ClipboardReadRequestIntl", "notBase64",
                                      "The clipboard read request is not valid Base64 text.",
                                      "ClipboardReadRequest: notBase64."};
constexpr LocalizedText notJsonObjectText{"ClipboardReadRequestIntl", "notJsonObject",
                                          "The clipboard read request is not a JSON object.",
                                          "ClipboardReadRequest: notJsonObject."};
// The placeholder takes the JSON key, so a request without "originOnly" is reported as lacking
// “originOnly”.
constexpr LocalizedText missingKeyText{"ClipboardReadRequestIntl", "missingKey",
                                       "The clipboard read request lacks \u201c%1$s\u201d.",
                                       "ClipboardReadRequest: missingKey. Arguments: key."};
constexpr LocalizedText wrongTypeText{"ClipboardReadRequestIntl", "wrongType",
                                      "The clipboard read request has a value of the wrong type for \u201c%1$s\u201d.",
                                      "ClipboardReadRequest: wrongType. Arguments: key."};
// Gathers the texts above by address; a text added to this file belongs in this list too.
const LocalizedTextTable table{&notBase64Text, &notJsonObjectText, &missingKeyText, &wrongTypeText};

Error requestError(std::string message) { return corvaleError(ErrorDomain::capture, std::move(message)); }

// The pointer refers into `object` and is valid only as long as that document lives. The callers
// below copy the value out at once.
Result<const nlohmann::json*> requiredKey(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return fail(requestError(localized(missingKeyText, {std::string(key)})));
    return &*found;
}

Error wrongType(const char* key) { return requestError(localized(wrongTypeText, {std::string(key)})); }

// The lambda runs only when the key exists, so an absent key and a wrong type give different
// messages. The type test comes before get(), which throws on a mismatch.
Result<std::string> requiredString(const nlohmann::json& object, const char* key) {
    return requiredKey(object, key).and_then([&](const nlohmann::json* value) -> Result<std::string> {
        if (!value->is_string()) return fail(wrongType(key));
        return value->get<std::string>();
    });
}

// Only JSON true and false pass; 0 and 1 count as the wrong type.
Result<bool> requiredBool(const nlohmann::json& object, const char* key) {
    return requiredKey(object, key).and_then([&](const nlohmann::json* value) -> Result<bool> {
        if (!value->is_boolean()) return fail(wrongType(key));
        return value->get<bool>();
    });
}

Result<std::int64_t> requiredInteger(const nlohmann::json& object, const char* key) {
    return requiredKey(object, key).and_then([&](const nlohmann::json* value) -> Result<std::int64_t> {
        // The parser stores a non-negative literal as unsigned and a negative one as signed, and
        // is_number_integer() is true for both. This branch therefore takes -5, while 3 goes to
        // the next one.
        if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
        // The bound is tested before the cast: 18446744073709551615 is refused here instead of
        // turning into -1. A value such as 3.5 matches neither branch and ends as a wrong type.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() <= INT64_MAX) {
            return static_cast<std::int64_t>(value->get<std::uint64_t>());
        }
        return fail(wrongType(key));
    });
}

}  // namespace

ClipboardReadRequest ClipboardReadRequest::make(std::string name, std::int64_t changeCount, bool includeSensitive,
                                                std::int64_t byteLimit, bool originOnly) {
    // The template argument is spelled out because the literal 0 is an int, which would otherwise
    // clash with the 64-bit limit in type deduction.
    return ClipboardReadRequest{std::move(name), changeCount, includeSensitive,
                                std::clamp<std::int64_t>(byteLimit, 0, CaptureDefaults::payloadByteLimit), originOnly};
}

Bytes ClipboardReadRequest::encodeJson() const {
    // An ordered object writes the keys in the order listed here; the plain json type would sort
    // them by name.
    const nlohmann::ordered_json object = {
        {"name", name},           {"changeCount", changeCount}, {"includeSensitive", includeSensitive},
        {"byteLimit", byteLimit}, {"originOnly", originOnly},
    };
    return bytesOf(object.dump());
}

Result<ClipboardReadRequest> ClipboardReadRequest::decodeJson(ByteView json) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // that the next line tests.
    const auto object = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) return fail(requestError(localized(notJsonObjectText)));
    // The fields are read in a fixed order and the first bad one decides the error: for "{}" the
    // message names "name". Keys not asked for are ignored.
    auto name = requiredString(object, "name");
    if (!name) return fail(name.error());
    auto changeCount = requiredInteger(object, "changeCount");
    if (!changeCount) return fail(changeCount.error());
    auto includeSensitive = requiredBool(object, "includeSensitive");
    if (!includeSensitive) return fail(includeSensitive.error());
    auto byteLimit = requiredInteger(object, "byteLimit");
    if (!byteLimit) return fail(byteLimit.error());
    auto originOnly = requiredBool(object, "originOnly");
    if (!originOnly) return fail(originOnly.error());
    // Built directly and not through make(), which would clamp the limit.
    return ClipboardReadRequest{*name, *changeCount, *includeSensitive, *byteLimit, *originOnly};
}

std::string ClipboardReadRequest::commandLineArgument() const { return base64Encode(encodeJson()); }

Result<ClipboardReadRequest> ClipboardReadRequest::fromCommandLineArgument(std::string_view argument) {
    const auto json = base64Decode(argument);
    // The decoder's own error is replaced by the localised one; errors from decodeJson() pass
    // through unchanged.
    if (!json) return fail(requestError(localized(notBase64Text)));
    return decodeJson(*json);
}

}  // namespace corvale
