/*
 * Converts a history issue to a keyed record or JSON text and back. The JSON functions are thin
 * layers over `encoded` and `decode`, and both directions take the kind's name from `rawValue`, so
 * they cannot drift apart. Decoding passes the first error up and yields an issue only when kind
 * and message are both valid.
 */
#include "CorvaleCore/history/HistoryIssue.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/coding/JsonCodec.h"
#include "CorvaleCore/coding/KeyedDecoder.h"

namespace corvale {

// These names are written to disk as JSON keys: renaming one makes existing warning files of that
// kind undecodable.
std::string_view HistoryIssue::rawValue(Kind kind) {
    switch (kind) {
        case Kind::load:
            return "load";
        case Kind::write:
            return "write";
        case Kind::read:
            return "read";
        case Kind::capture:
            return "capture";
    }
    return "load";
}

// Case counts: "Load" matches nothing. A kind missing from `allKinds` could be encoded but not
// decoded.
std::optional<HistoryIssue::Kind> HistoryIssue::kindFromRawValue(std::string_view rawValue) {
    for (const Kind kind : allKinds) {
        if (HistoryIssue::rawValue(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

CodingValue HistoryIssue::encoded() const {
    return CodingValue::dictionary({
        {"kind", CodingValue::dictionary({{std::string(rawValue(kind)), CodingValue::dictionary({})}})},
        {"message", CodingValue::string(message)},
    });
}

Result<HistoryIssue> HistoryIssue::decode(const CodingValue& record) {
    auto decoder = KeyedDecoder::of(record, "");
    if (!decoder) return fail(decoder.error());
    auto kindValue = decoder->value("kind");
    if (!kindValue) return fail(kindValue.error());
    auto kindKeys = decodeDictionary(**kindValue, "kind");
    if (!kindKeys) return fail(kindKeys.error());

    // Only the names of kinds count as keys; there must be exactly one.
    std::optional<Kind> kind;
    std::size_t kindCount = 0;
    // With "capture" and "unknown" the count is 1 and decoding goes on; with "load" and "write" it
    // is 2 and fails below.
    for (const CodingEntry& entry : **kindKeys) {
        const auto named = kindFromRawValue(entry.key);
        if (!named) continue;
        ++kindCount;
        kind = named;
        if (auto empty = decodeDictionary(entry.value, "kind." + entry.key); !empty) return fail(empty.error());
    }
    // Past this check `kind` holds a value, which the dereference at the end needs.
    if (kindCount != 1) return fail(corruptedDataError("kind", "Invalid number of keys found, expected one."));

    auto message = decoder->string("message");
    if (!message) return fail(message.error());
    return HistoryIssue{*kind, std::move(*message)};
}

Result<Bytes> HistoryIssue::encodeJson() const {
    // Qualified, since the member of the same name would hide the free function.
    auto json = corvale::encodeJson(encoded());
    if (!json) return fail(json.error());
    return bytesOf(*json);
}

Result<HistoryIssue> HistoryIssue::decodeJson(ByteView json) {
    auto document = corvale::decodeJson(stringOf(json));
    if (!document) return fail(document.error());
    return decode(*document);
}

}  // namespace corvale
