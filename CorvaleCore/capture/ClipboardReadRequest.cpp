#include "CorvaleCore/capture/ClipboardReadRequest.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/CaptureError.h"
#include "CorvaleCore/runtime/Base64.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace corvale {

namespace {

Error requestError(std::string message) { return corvaleError(ErrorDomain::capture, std::move(message)); }

Result<const nlohmann::json*> requiredKey(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return fail(requestError(std::string("clipboard read request lacks \"") + key + "\""));
    return &*found;
}

Error wrongType(const char* key) {
    return requestError(std::string("clipboard read request has the wrong type for \"") + key + "\"");
}

Result<std::string> requiredString(const nlohmann::json& object, const char* key) {
    return requiredKey(object, key).and_then([&](const nlohmann::json* value) -> Result<std::string> {
        if (!value->is_string()) return fail(wrongType(key));
        return value->get<std::string>();
    });
}

Result<bool> requiredBool(const nlohmann::json& object, const char* key) {
    return requiredKey(object, key).and_then([&](const nlohmann::json* value) -> Result<bool> {
        if (!value->is_boolean()) return fail(wrongType(key));
        return value->get<bool>();
    });
}

Result<std::int64_t> requiredInteger(const nlohmann::json& object, const char* key) {
    return requiredKey(object, key).and_then([&](const nlohmann::json* value) -> Result<std::int64_t> {
        if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
        if (value->is_number_unsigned() && value->get<std::uint64_t>() <= INT64_MAX) {
            return static_cast<std::int64_t>(value->get<std::uint64_t>());
        }
        return fail(wrongType(key));
    });
}

}  // namespace

ClipboardReadRequest ClipboardReadRequest::make(std::string name, std::int64_t changeCount, bool includeSensitive,
                                                std::int64_t byteLimit, bool originOnly) {
    return ClipboardReadRequest{std::move(name), changeCount, includeSensitive,
                                std::clamp<std::int64_t>(byteLimit, 0, CaptureDefaults::payloadByteLimit), originOnly};
}

Bytes ClipboardReadRequest::encodeJson() const {
    const nlohmann::ordered_json object = {
        {"name", name},           {"changeCount", changeCount}, {"includeSensitive", includeSensitive},
        {"byteLimit", byteLimit}, {"originOnly", originOnly},
    };
    return bytesOf(object.dump());
}

Result<ClipboardReadRequest> ClipboardReadRequest::decodeJson(ByteView json) {
    const auto object = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return fail(requestError("clipboard read request is not a JSON object"));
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
    return ClipboardReadRequest{*name, *changeCount, *includeSensitive, *byteLimit, *originOnly};
}

std::string ClipboardReadRequest::commandLineArgument() const { return base64Encode(encodeJson()); }

Result<ClipboardReadRequest> ClipboardReadRequest::fromCommandLineArgument(std::string_view argument) {
    const auto json = base64Decode(argument);
    if (!json) return fail(requestError("clipboard read request is not valid Base64"));
    return decodeJson(*json);
}

}  // namespace corvale
