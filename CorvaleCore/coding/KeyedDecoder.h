#pragma once

#include "CorvaleCore/coding/CodingValue.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Date.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace corvale {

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

}  // namespace corvale
