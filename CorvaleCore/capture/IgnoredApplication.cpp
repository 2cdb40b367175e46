/*
 * Holds the rules for applications whose clipboard activity is skipped, and converts rule lists to
 * and from JSON. A rule typed in goes through the public constructor, which trims the identifier;
 * a stored rule goes through decode(), which keeps its text untouched. Both end in the same
 * private constructor. Identity is the lower-cased identifier, computed on demand, and
 * deduplication relies on it, whereas equality compares the fields as stored.
 */
#include "CorvaleCore/capture/IgnoredApplication.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/coding/JsonCodec.h"
#include "CorvaleCore/coding/KeyedDecoder.h"
#include "CorvaleCore/runtime/AsciiText.h"
#include "CorvaleCore/runtime/UnicodeText.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <set>

namespace corvale {

std::string lowercasedIdentifier(std::string_view text) {
    // ICU would replace malformed UTF-8; such an identifier is matched byte for byte, ASCII folded.
    if (!isValidUtf8(text)) return asciiLowercased(text);
    return lowercased(text);
}

std::string_view IgnoredApplication::rawValue(Condition condition) {
    switch (condition) {
        case Condition::foreground:
            return "foreground";
        case Condition::running:
            return "running";
    }
    // Reached only if the value is none of the enumerators. With no default case in the switch,
    // compilers can warn when a new condition is left out.
    return "foreground";
}

// Searches allConditions for a matching raw value, so the spelling is kept in one place. A new
// condition has to join that array or its text will not decode. The match is exact: "Running"
// gives nothing.
std::optional<IgnoredApplication::Condition> IgnoredApplication::conditionFromRawValue(std::string_view rawValue) {
    for (Condition condition : allConditions) {
        if (IgnoredApplication::rawValue(condition) == rawValue) return condition;
    }
    return std::nullopt;
}

// Trims, then delegates. The Stored tag picks the private constructor, whose other parameters are
// nearly the same as these.
IgnoredApplication::IgnoredApplication(std::string_view bundleIdentifier, std::string name, Condition condition)
    : IgnoredApplication(Stored{}, std::string(trimmingWhitespaceAndNewlines(bundleIdentifier)), std::move(name),
                         condition) {}

// Takes the strings as they are. A decoded identifier with a leading space keeps it, and encoding
// the rule again writes it back unchanged.
IgnoredApplication::IgnoredApplication(Stored, std::string bundleIdentifier, std::string name, Condition condition)
    : bundleIdentifier_(std::move(bundleIdentifier)), name_(std::move(name)), condition_(condition) {}

std::string IgnoredApplication::id() const { return lowercasedIdentifier(bundleIdentifier_); }

CodingValue IgnoredApplication::encoded() const {
    return CodingValue::dictionary({
        {"bundleIdentifier", CodingValue::string(bundleIdentifier_)},
        {"name", CodingValue::string(name_)},
        {"condition", CodingValue::string(std::string(rawValue(condition_)))},
    });
}

Result<IgnoredApplication> IgnoredApplication::decode(const CodingValue& record, std::string_view codingPath) {
    auto decoder = KeyedDecoder::of(record, codingPath);
    if (!decoder) return fail(decoder.error());
    auto bundleIdentifier = decoder->string("bundleIdentifier");
    if (!bundleIdentifier) return fail(bundleIdentifier.error());
    auto name = decoder->string("name");
    if (!name) return fail(name.error());
    const auto conditionText = decoder->string("condition");
    if (!conditionText) return fail(conditionText.error());
    // The decoder has only established that the value is text; whether it names a condition is
    // settled here, and the error quotes the rejected text with its path.
    const auto condition = conditionFromRawValue(*conditionText);
    if (!condition) {
        return fail(corruptedDataError(decoder->pathOf("condition"), "not a condition: \"" + *conditionText + "\""));
    }
    return IgnoredApplication(Stored{}, *std::move(bundleIdentifier), *std::move(name), *condition);
}

Result<Bytes> encodeIgnoredApplications(const std::vector<IgnoredApplication>& rules) {
    CodingValue::Array records;
    records.reserve(rules.size());
    for (const IgnoredApplication& rule : rules)
        records.push_back(rule.encoded());
    // The records are moved into the array, so `records` must not be used after this.
    auto json = encodeJson(CodingValue::array(std::move(records)));
    if (!json) return fail(json.error());
    return bytesOf(*json);
}

Result<std::vector<IgnoredApplication>> decodeIgnoredApplications(ByteView json) {
    const auto document = decodeJson(stringOf(json));
    if (!document) return fail(document.error());
    const auto records = decodeArray(*document, "");
    if (!records) return fail(records.error());
    std::vector<IgnoredApplication> rules;
    rules.reserve((*records)->size());
    // Counts by index because the position goes into each element's path, which lets an error
    // point at the bad record. The first failure discards the rules already read.
    for (std::size_t index = 0; index < (*records)->size(); ++index) {
        auto rule = IgnoredApplication::decode((**records)[index], elementPath("", index));
        if (!rule) return fail(rule.error());
        rules.push_back(*std::move(rule));
    }
    return rules;
}

// For the identifiers "org.example.A", " ", "org.example.a" only the first rule is kept: the
// second is blank and the third has the same identity as the first.
std::vector<IgnoredApplication> deduplicatedIgnoredApplications(const std::vector<IgnoredApplication>& rules) {
    std::vector<IgnoredApplication> kept;
    std::set<std::string, std::less<>> seen;
    for (const IgnoredApplication& rule : rules) {
        // Decoded rules were never trimmed, so a blank identifier can still arrive here. The
        // trimmed text serves this test only: " org.example.a" and "org.example.a" have different
        // identities and both stay.
        if (trimmingWhitespaceAndNewlines(rule.bundleIdentifier()).empty()) continue;
        // insert() reports false for an identity already seen, so the earlier rule wins along with
        // its name and condition.
        if (!seen.insert(rule.id()).second) continue;
        kept.push_back(rule);
    }
    return kept;
}

}  // namespace corvale
