/*
 * Turns a CodingValue tree into JSON text and back, by two unlike routes. Encoding recurses over
 * the tree into an nlohmann ordered document, which is then dumped; the first value that JSON
 * cannot carry ends it with an error naming its coding path. Decoding lets the nlohmann parser
 * drive JsonTreeBuilder event by event, and a callback that returns false stops the parse. The
 * builder keeps the error, so its result is asked once the parser has returned.
 */
#include "CorvaleCore/coding/JsonCodec.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/runtime/Base64.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace corvale {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Recurses once per nested container, and codingPath grows along with it, so an error deep in the
// tree can still name its place.
Result<OrderedJson> jsonOf(const CodingValue& value, const std::string& codingPath) {
    return std::visit(
        [&](const auto& alternative) -> Result<OrderedJson> {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, CodingValue::Null>) {
                return OrderedJson(nullptr);
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t>) {
                return OrderedJson(alternative);
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no notation for NaN or infinity; nlohmann would dump them as null and
                // lose the value without an error.
                if (!std::isfinite(alternative)) return fail(unencodableError(codingPath, "not a finite number"));
                return OrderedJson(alternative);
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (!isValidUtf8(alternative)) return fail(unencodableError(codingPath, "not valid UTF-8"));
                return OrderedJson(alternative);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return OrderedJson(base64Encode(alternative));
            } else if constexpr (std::is_same_v<T, Date>) {
                if (!std::isfinite(alternative.secondsSinceReferenceDate)) {
                    return fail(unencodableError(codingPath, "not a finite date"));
                }
                return OrderedJson(alternative.secondsSinceReferenceDate);
            } else if constexpr (std::is_same_v<T, CodingValue::Array>) {
                OrderedJson array = OrderedJson::array();
                for (std::size_t index = 0; index < alternative.size(); ++index) {
                    auto element = jsonOf(alternative[index], elementPath(codingPath, index));
                    if (!element) return fail(element.error());
                    array.push_back(*std::move(element));
                }
                return array;
            } else {
                OrderedJson object = OrderedJson::object();
                for (const CodingEntry& entry : alternative) {
                    const std::string path = keyPath(codingPath, entry.key);
                    if (!isValidUtf8(entry.key)) return fail(unencodableError(path, "key not valid UTF-8"));
                    auto member = jsonOf(entry.value, path);
                    if (!member) return fail(member.error());
                    // A key that occurs twice in the dictionary overwrites its earlier member in
                    // place, so the last value counts here just as it does in decoding.
                    object[entry.key] = *std::move(member);
                }
                return object;
            }
        },
        value.value);
}

/// Builds the tree of a JSON document from the parser's events, without recursion: the arrays and
/// objects still open wait on a stack, which may grow to `CodingValue::depthLimit`.
class JsonTreeBuilder {
public:
    bool null() { return add(CodingValue{}); }
    bool boolean(bool value) { return add(CodingValue::boolean(value)); }
    bool number_integer(std::int64_t value) { return add(CodingValue::integer(value)); }
    // The parser reports integers without a minus sign here. 9223372036854775807 still fits and
    // stays an integer, while 9223372036854775808 becomes a real.
    bool number_unsigned(std::uint64_t value) {
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return add(CodingValue::integer(static_cast<std::int64_t>(value)));
        }
        return add(CodingValue::real(static_cast<double>(value)));
    }
    bool number_float(double value, const std::string&) { return add(CodingValue::real(value)); }
    bool string(std::string& value) { return add(CodingValue::string(std::move(value))); }
    bool binary(OrderedJson::binary_t&) { return false; }  // JSON text has none
    bool start_object(std::size_t) { return open(CodingValue::dictionary({})); }
    bool key(std::string& key) {
        key_ = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(CodingValue::array({})); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        error_ = corruptedDataError("", error.what());
        return false;
    }

    /// The tree, or why there is none, once the parser stopped.
    Result<CodingValue> result(bool parsed) {
        // The root is moved out, so this can be asked only once. An event refused without an error
        // of its own, as binary does, ends at the last line.
        if (parsed && open_.empty()) return std::move(root_);
        if (error_) return fail(*error_);
        return fail(corruptedDataError("", "incomplete document"));
    }

private:
    struct OpenContainer {
        CodingValue container;
        std::string key;  // where it goes in the enclosing object
    };

    bool open(CodingValue container) {
        // Checked before the push: 512 containers may be open at once and the 513th is refused.
        // Returning false ends the parse, and result then finds the error set here.
        if (open_.size() == CodingValue::depthLimit) {
            error_ = nestedTooDeeplyError();
            return false;
        }
        // The key is saved with its container because the members read next overwrite key_.
        open_.push_back({std::move(container), std::move(key_)});
        return true;
    }

    bool close() {
        // The parser pairs its start and end events, so a container is open here. Popping it first
        // makes add see the enclosing container, where the restored key_ names the closed one.
        OpenContainer closed = std::move(open_.back());
        open_.pop_back();
        key_ = std::move(closed.key);
        return add(std::move(closed.container));
    }

    bool add(CodingValue value) {
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (auto* array = std::get_if<CodingValue::Array>(&open_.back().container.value)) {
            array->push_back(std::move(value));
        } else {
            auto& dictionary = std::get<CodingValue::Dictionary>(open_.back().container.value);
            // For {"a":1,"b":2,"a":3} the third member finds the first entry, which leaves a = 3
            // followed by b = 2.
            const auto repeated = std::ranges::find(dictionary, key_, &CodingEntry::key);
            if (repeated != dictionary.end()) {
                repeated->value = std::move(value);
            } else {
                dictionary.push_back({std::move(key_), std::move(value)});
            }
        }
        return true;
    }

    std::vector<OpenContainer> open_;
    std::string key_;
    CodingValue root_;
    std::optional<Error> error_;
};

}  // namespace

Result<std::string> encodeJson(const CodingValue& value) {
    auto json = jsonOf(value, "");
    if (!json) return fail(json.error());
    // dump throws on text that is not UTF-8. jsonOf has already refused such strings and keys; the
    // catch keeps a library exception from leaving a function that reports through Result.
    try {
        return json->dump();
    } catch (const nlohmann::json::exception& error) {
        return fail(unencodableError("", error.what()));
    }
}

Result<CodingValue> decodeJson(std::string_view text) {
    JsonTreeBuilder builder;
    // The parse is strict by default, so anything but white space after the document is an error
    // too.
    const bool parsed = OrderedJson::sax_parse(text, &builder);
    return builder.result(parsed);
}

}  // namespace corvale
