#include "CorvaleCore/coding/KeyedDecoder.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/runtime/Base64.h"

#include <cmath>
#include <utility>

namespace corvale {

namespace {

/// Whether `value` is a whole number that a 64-bit integer holds exactly.
bool isWholeInt64(double value) {
    // The lower bound, -2^63, is a double and fits. The upper bound, 2^63, is one too large, hence
    // the strict comparison; the maximum itself has no exact double. Converting a real outside
    // this range to an integer would be undefined behaviour.
    return std::isfinite(value) && std::trunc(value) == value && value >= -9223372036854775808.0 &&
           value < 9223372036854775808.0;
}

}  // namespace

Result<bool> decodeBoolean(const CodingValue& value, std::string_view codingPath) {
    if (const auto* flag = std::get_if<bool>(&value.value)) return *flag;
    return fail(typeMismatchError(codingPath, "a Boolean"));
}

Result<std::int64_t> decodeInteger(const CodingValue& value, std::string_view codingPath) {
    if (const auto* number = std::get_if<std::int64_t>(&value.value)) return *number;
    // 4.0 is read as 4, while 2.5 is refused rather than truncated.
    if (const auto* real = std::get_if<double>(&value.value); real != nullptr && isWholeInt64(*real)) {
        return static_cast<std::int64_t>(*real);
    }
    return fail(typeMismatchError(codingPath, "an integer"));
}

Result<double> decodeReal(const CodingValue& value, std::string_view codingPath) {
    if (const auto* real = std::get_if<double>(&value.value)) return *real;
    // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
    if (const auto* number = std::get_if<std::int64_t>(&value.value)) return static_cast<double>(*number);
    return fail(typeMismatchError(codingPath, "a number"));
}

Result<std::string> decodeString(const CodingValue& value, std::string_view codingPath) {
    if (const auto* text = std::get_if<std::string>(&value.value)) return *text;
    return fail(typeMismatchError(codingPath, "a string"));
}

Result<Bytes> decodeBytes(const CodingValue& value, std::string_view codingPath) {
    if (const auto* bytes = std::get_if<Bytes>(&value.value)) return *bytes;
    if (const auto* text = std::get_if<std::string>(&value.value)) {
        if (auto decoded = base64Decode(*text)) return *std::move(decoded);
        // The type was acceptable but the content was not, so this is corrupted data and not a
        // type mismatch.
        return fail(corruptedDataError(codingPath, "not valid Base64"));
    }
    return fail(typeMismatchError(codingPath, "data"));
}

Result<Date> decodeDate(const CodingValue& value, std::string_view codingPath) {
    if (const auto* date = std::get_if<Date>(&value.value)) return *date;
    if (const auto* real = std::get_if<double>(&value.value)) return Date{*real};
    if (const auto* number = std::get_if<std::int64_t>(&value.value)) return Date{static_cast<double>(*number)};
    return fail(typeMismatchError(codingPath, "a date"));
}

Result<const CodingValue::Array*> decodeArray(const CodingValue& value, std::string_view codingPath) {
    if (const auto* array = std::get_if<CodingValue::Array>(&value.value)) return array;
    return fail(typeMismatchError(codingPath, "an array"));
}

Result<const CodingValue::Dictionary*> decodeDictionary(const CodingValue& value, std::string_view codingPath) {
    if (const auto* dictionary = std::get_if<CodingValue::Dictionary>(&value.value)) return dictionary;
    return fail(typeMismatchError(codingPath, "a dictionary"));
}

Result<KeyedDecoder> KeyedDecoder::of(const CodingValue& value, std::string_view codingPath) {
    // Only the check is wanted here; the decoder keeps the whole value, since find works on that.
    auto dictionary = decodeDictionary(value, codingPath);
    if (!dictionary) return fail(dictionary.error());
    return KeyedDecoder(value, std::string(codingPath));
}

std::string KeyedDecoder::pathOf(std::string_view key) const { return keyPath(codingPath_, key); }

Result<const CodingValue*> KeyedDecoder::value(std::string_view key) const {
    if (const CodingValue* member = record_->find(key)) return member;
    // The path is built only when the lookup fails.
    return fail(keyNotFoundError(pathOf(key)));
}

namespace {

// The return type is spelled out as that of decode, because the two returns below have different
// types and plain deduction would not compile. A missing key ends here, before decode runs.
template <typename Decode>
auto decodeKey(const KeyedDecoder& decoder, std::string_view key, Decode decode)
    -> decltype(decode(std::declval<const CodingValue&>(), std::string_view())) {
    auto member = decoder.value(key);
    if (!member) return fail(member.error());
    // The first star opens the Result, the second follows the pointer to the member.
    return decode(**member, decoder.pathOf(key));
}

}  // namespace

Result<bool> KeyedDecoder::boolean(std::string_view key) const { return decodeKey(*this, key, decodeBoolean); }
Result<std::int64_t> KeyedDecoder::integer(std::string_view key) const { return decodeKey(*this, key, decodeInteger); }
Result<double> KeyedDecoder::real(std::string_view key) const { return decodeKey(*this, key, decodeReal); }
Result<std::string> KeyedDecoder::string(std::string_view key) const { return decodeKey(*this, key, decodeString); }
Result<Bytes> KeyedDecoder::bytes(std::string_view key) const { return decodeKey(*this, key, decodeBytes); }
Result<Date> KeyedDecoder::date(std::string_view key) const { return decodeKey(*this, key, decodeDate); }
Result<const CodingValue::Array*> KeyedDecoder::array(std::string_view key) const {
    return decodeKey(*this, key, decodeArray);
}

}  // namespace corvale
