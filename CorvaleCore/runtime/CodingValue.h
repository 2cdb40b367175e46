#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Date.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvale {

namespace ErrorDomain {
/// Errors of encoding and decoding keyed records (JSON documents, property lists).
inline constexpr std::string_view coding = "Corvale.Coding";
}  // namespace ErrorDomain

struct CodingEntry;

/// A neutral tree of coded values: what a keyed record encodes to and decodes from, independent of
/// the container. The same tree becomes compact JSON text or a binary property list, so a type codes
/// itself once for both. Dictionaries keep their keys in insertion order. Destroying a value takes
/// nested arrays and dictionaries apart one level at a time, so however deep a value was built, its
/// destruction never recurses once per level. A plain value, usable from any thread.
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

/// A decoding error that names where in the record it happened, for example
/// "The data couldn't be read: the value for “pasteboardItems[0].representations” is missing."
[[nodiscard]] Error keyNotFoundError(std::string_view codingPath);
[[nodiscard]] Error typeMismatchError(std::string_view codingPath, std::string_view expectedType);
[[nodiscard]] Error corruptedDataError(std::string_view codingPath, std::string_view problem);

/// Typed reads of a value that accept the forms of both containers: JSON has no bytes and no dates,
/// so bytes also come from a standard Base64 string and dates from a number of seconds since the
/// reference date; an integer also comes from a whole real number and a real from an integer.
/// `codingPath` names the value in the error ("pasteboardItems[1].representations[0].data").
[[nodiscard]] Result<bool> decodeBoolean(const CodingValue& value, std::string_view codingPath);
[[nodiscard]] Result<std::int64_t> decodeInteger(const CodingValue& value, std::string_view codingPath);
[[nodiscard]] Result<double> decodeReal(const CodingValue& value, std::string_view codingPath);
[[nodiscard]] Result<std::string> decodeString(const CodingValue& value, std::string_view codingPath);
[[nodiscard]] Result<Bytes> decodeBytes(const CodingValue& value, std::string_view codingPath);
[[nodiscard]] Result<Date> decodeDate(const CodingValue& value, std::string_view codingPath);
[[nodiscard]] Result<const CodingValue::Array*> decodeArray(const CodingValue& value, std::string_view codingPath);
[[nodiscard]] Result<const CodingValue::Dictionary*> decodeDictionary(const CodingValue& value,
                                                                      std::string_view codingPath);

/// Reads the keys of one keyed record, failing with the key's coding path when a key is missing or
/// holds the wrong type. Unknown keys are ignored.
class KeyedDecoder {
public:
    /// A decoder of `value`, which must be a dictionary; `codingPath` is the record's own path (empty
    /// for the root). Keeps a reference to `value`.
    [[nodiscard]] static Result<KeyedDecoder> of(const CodingValue& value, std::string_view codingPath);

    /// Whether the key is present (with any value).
    [[nodiscard]] bool contains(std::string_view key) const { return record_->find(key) != nullptr; }

    /// The value of a required key, or the key-not-found error.
    [[nodiscard]] Result<const CodingValue*> value(std::string_view key) const;

    [[nodiscard]] Result<bool> boolean(std::string_view key) const;
    [[nodiscard]] Result<std::int64_t> integer(std::string_view key) const;
    [[nodiscard]] Result<double> real(std::string_view key) const;
    [[nodiscard]] Result<std::string> string(std::string_view key) const;
    [[nodiscard]] Result<Bytes> bytes(std::string_view key) const;
    [[nodiscard]] Result<Date> date(std::string_view key) const;
    [[nodiscard]] Result<const CodingValue::Array*> array(std::string_view key) const;

    /// The coding path of `key` in this record, for decoding nested values.
    [[nodiscard]] std::string pathOf(std::string_view key) const;

private:
    KeyedDecoder(const CodingValue& record, std::string codingPath)
        : record_(&record), codingPath_(std::move(codingPath)) {}

    const CodingValue* record_;
    std::string codingPath_;
};

/// The coding path of element `index` of the array at `codingPath`.
[[nodiscard]] std::string elementPath(std::string_view codingPath, std::size_t index);

/// Compact JSON text (no white space, keys in dictionary order): bytes as standard Base64 strings,
/// dates as numbers of seconds since the reference date. Fails for a real that is not finite and for
/// a string or key that is not valid UTF-8.
[[nodiscard]] Result<std::string> encodeJson(const CodingValue& value);

/// The tree of a JSON document. Fails with a description of the syntax error, and for a document
/// that nests arrays and objects deeper than `CodingValue::depthLimit`. When a key occurs twice in an
/// object, the last value counts, at the place of the first.
[[nodiscard]] Result<CodingValue> decodeJson(std::string_view text);

/// A binary property list (format version 1.0, "bplist00"). Fails for a null, and for a string or
/// key that is not valid UTF-8 or holds a NUL character, which property-list strings cannot carry.
/// Dates are written with whole microseconds, from 1933 to 2069.
[[nodiscard]] Result<Bytes> encodeBinaryPropertyList(const CodingValue& value);

/// The tree of a binary property list. Fails for bytes that are not one (a string or key that is not
/// valid UTF-8 or holds a NUL character included, so that every tree read can be written again), for
/// UID values, which the
/// coded records never hold, for a list nested deeper than `CodingValue::depthLimit`, and for an
/// array or dictionary referred to from more than one place (which would be copied at every place,
/// doubling with every level; no writer shares them). The structure is checked before the list is
/// parsed. Dates read back exactly as stored.
[[nodiscard]] Result<CodingValue> decodeBinaryPropertyList(ByteView bytes);

}  // namespace corvale
