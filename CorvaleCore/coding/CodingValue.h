#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Date.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvale {

struct CodingEntry;

/// A neutral tree of coded values: what a keyed record encodes to and decodes from, independent of
/// the container. The same tree becomes compact JSON text (JsonCodec.h) or a binary property list
/// (BinaryPropertyListCodec.h), so a type codes itself once for both; KeyedDecoder.h reads it back. Dictionaries keep
/// their keys in insertion order. Destroying a value takes nested arrays and dictionaries apart one level at a time, so
/// however deep a value was built, its destruction never recurses once per level. A plain value, usable from any
/// thread.
struct CodingValue {
    /// Only JSON has it; unknown keys of a document may hold it.
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Array = std::vector<CodingValue>;
    using Dictionary = std::vector<CodingEntry>;
    using Content = std::variant<Null, bool, std::int64_t, double, std::string, Bytes, Date, Array, Dictionary>;

    /// How deep decoded documents may nest arrays and dictionaries (the root counts as one level);
    /// far beyond any record this system writes, and shallow enough for the recursive encoders.
    static constexpr std::size_t depthLimit = 512;

    Content value;

    // The members that make a `Content` are defined below `CodingEntry`: some compilers need the whole
    // type for them.
    CodingValue() = default;
    explicit CodingValue(Content content);
    CodingValue(const CodingValue&) = default;
    CodingValue(CodingValue&&) noexcept = default;
    CodingValue& operator=(const CodingValue&) = default;
    CodingValue& operator=(CodingValue&&) noexcept = default;
    ~CodingValue();

    [[nodiscard]] static CodingValue boolean(bool value);
    [[nodiscard]] static CodingValue integer(std::int64_t value);
    [[nodiscard]] static CodingValue real(double value);
    [[nodiscard]] static CodingValue string(std::string value);
    [[nodiscard]] static CodingValue bytes(Bytes value);
    [[nodiscard]] static CodingValue date(Date value);
    [[nodiscard]] static CodingValue array(Array value);
    [[nodiscard]] static CodingValue dictionary(Dictionary value);

    /// The value stored under `key` in a dictionary; null for a missing key or a value that is not a
    /// dictionary.
    [[nodiscard]] const CodingValue* find(std::string_view key) const;

    bool operator==(const CodingValue& other) const;
};

/// One key and its value in a `CodingValue::Dictionary`.
struct CodingEntry {
    std::string key;
    CodingValue value;

    bool operator==(const CodingEntry&) const = default;
};

inline CodingValue::CodingValue(Content content) : value(std::move(content)) {}
inline CodingValue CodingValue::boolean(bool value) { return CodingValue(Content(value)); }
inline CodingValue CodingValue::integer(std::int64_t value) { return CodingValue(Content(value)); }
inline CodingValue CodingValue::real(double value) { return CodingValue(Content(value)); }
inline CodingValue CodingValue::string(std::string value) { return CodingValue(Content(std::move(value))); }
inline CodingValue CodingValue::bytes(Bytes value) { return CodingValue(Content(std::move(value))); }
inline CodingValue CodingValue::date(Date value) { return CodingValue(Content(value)); }
inline CodingValue CodingValue::array(Array value) { return CodingValue(Content(std::move(value))); }
inline CodingValue CodingValue::dictionary(Dictionary value) { return CodingValue(Content(std::move(value))); }
inline bool CodingValue::operator==(const CodingValue& other) const { return value == other.value; }

}  // namespace corvale
