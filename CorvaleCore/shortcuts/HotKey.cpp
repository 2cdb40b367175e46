/*
 * Converts a shortcut between its in-memory form and the names, bit masks, event flags, symbols
 * and JSON record that stand for it. One table holds the facts about each modifier, and the
 * lookups in both directions read it, so they cannot disagree. Encoding writes modifiers by their
 * raw values, and decoding maps these back, failing at the first part that does not fit.
 * Validation is a separate step that decoding does not run, so a decoded hot key may still be one
 * that registration refuses.
 */
#include "CorvaleCore/shortcuts/HotKey.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/coding/JsonCodec.h"
#include "CorvaleCore/coding/KeyedDecoder.h"
#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"

#include <algorithm>
#include <limits>

namespace corvale {

namespace {

constexpr LocalizedText modifierRequiredText{"HotKeyIntl", "modifierRequired",
                                             "Use at least one of Super, Control or Alt.", "HotKey: modifierRequired."};
constexpr LocalizedText invalidKeyText{"HotKeyIntl", "invalidKey", "This key cannot be used for a shortcut.",
                                       "HotKey: invalidKey."};
const LocalizedTextTable table{&modifierRequiredText, &invalidKeyText};

// combinationBit and eventFlag belong to two separate numberings and must not be mixed: command is
// 0x100 in a grabbed combination but 0x100000 in a key-down event.
struct ModifierDefinition {
    HotKey::Modifier modifier;
    std::string_view rawValue;
    std::uint32_t combinationBit;
    std::uint64_t eventFlag;  // in a key-down event's modifier flags
    std::string_view symbol;
};

constexpr std::array<ModifierDefinition, 4> modifierDefinitions{{
    {HotKey::Modifier::command, "command", KeyCombinationModifier::command, 0x100000, "\u2318"},
    {HotKey::Modifier::option, "option", KeyCombinationModifier::option, 0x80000, "\u2325"},
    {HotKey::Modifier::control, "control", KeyCombinationModifier::control, 0x40000, "\u2303"},
    {HotKey::Modifier::shift, "shift", KeyCombinationModifier::shift, 0x20000, "\u21E7"},
}};

// Falls back to the first entry, command, for a value outside the table, so the returned reference
// always points at an entry. A new enumerator therefore needs its own row, or it would be treated
// as command.
const ModifierDefinition& definition(HotKey::Modifier modifier) {
    for (const ModifierDefinition& candidate : modifierDefinitions) {
        if (candidate.modifier == modifier) return candidate;
    }
    return modifierDefinitions.front();
}

}  // namespace

std::string_view HotKey::rawValue(Modifier modifier) { return definition(modifier).rawValue; }

std::optional<HotKey::Modifier> HotKey::modifierFromRawValue(std::string_view rawValue) {
    for (const ModifierDefinition& candidate : modifierDefinitions) {
        if (candidate.rawValue == rawValue) return candidate.modifier;
    }
    return std::nullopt;
}

std::uint32_t HotKey::combinationBit(Modifier modifier) { return definition(modifier).combinationBit; }

std::uint64_t HotKey::eventFlag(Modifier modifier) { return definition(modifier).eventFlag; }

std::string_view HotKey::symbol(Modifier modifier) { return definition(modifier).symbol; }

// The modifier check comes first, so Shift with Escape is reported as a missing modifier, not as
// an invalid key. Shift does not count as enough: Shift with key 9 is refused.
std::optional<std::string> HotKey::validationMessage() const {
    if (!modifiers.contains(Modifier::command) && !modifiers.contains(Modifier::control) &&
        !modifiers.contains(Modifier::option)) {
        return localized(modifierRequiredText);
    }
    const bool acceptable =
        ShortcutDefaults::virtualKeyCodes.contains(keyCode) && keyCode != KeyCodes::escape &&
        std::ranges::find(ShortcutDefaults::modifierKeyCodes, keyCode) == ShortcutDefaults::modifierKeyCodes.end();
    if (acceptable) return std::nullopt;
    return localized(invalidKeyText);
}

CodingValue HotKey::encoded() const {
    CodingValue::Array rawValues;
    // Walking allModifiers fixes the order of the output: a set holding shift and command is
    // written as command, shift.
    for (const Modifier modifier : allModifiers) {
        if (modifiers.contains(modifier)) rawValues.push_back(CodingValue::string(std::string(rawValue(modifier))));
    }
    return CodingValue::dictionary({
        {"keyCode", CodingValue::integer(keyCode)},
        {"modifiers", CodingValue::array(std::move(rawValues))},
        {"displayString", CodingValue::string(displayString)},
    });
}

Result<HotKey> HotKey::decode(const CodingValue& record, std::string_view codingPath) {
    auto decoder = KeyedDecoder::of(record, codingPath);
    if (!decoder) return fail(decoder.error());
    const auto keyCode = decoder->integer("keyCode");
    if (!keyCode) return fail(keyCode.error());
    // Checked before the cast to 16 bits, which would otherwise turn 65536 into key code 0 without
    // an error.
    if (*keyCode < 0 || *keyCode > std::numeric_limits<std::uint16_t>::max()) {
        return fail(corruptedDataError(decoder->pathOf("keyCode"), "not a key code: " + std::to_string(*keyCode)));
    }
    const auto rawValues = decoder->array("modifiers");
    if (!rawValues) return fail(rawValues.error());
    HotKey hotKey;
    hotKey.keyCode = static_cast<std::uint16_t>(*keyCode);
    const std::string modifiersPath = decoder->pathOf("modifiers");
    for (std::size_t index = 0; index < (*rawValues)->size(); ++index) {
        const std::string path = elementPath(modifiersPath, index);
        const auto text = decodeString((**rawValues)[index], path);
        if (!text) return fail(text.error());
        const auto modifier = modifierFromRawValue(*text);
        if (!modifier) return fail(corruptedDataError(path, "not a modifier: \"" + *text + "\""));
        // The set absorbs repeated modifiers: command, command, shift gives two. An empty array
        // gives none, which decodes but fails validation.
        hotKey.modifiers.insert(*modifier);
    }
    auto displayString = decoder->string("displayString");
    if (!displayString) return fail(displayString.error());
    hotKey.displayString = *std::move(displayString);
    return hotKey;
}

Result<Bytes> encodeHotKey(const HotKey& hotKey) {
    auto json = encodeJson(hotKey.encoded());
    if (!json) return fail(json.error());
    return bytesOf(*json);
}

Result<HotKey> decodeHotKey(ByteView json) {
    const auto document = decodeJson(stringOf(json));
    if (!document) return fail(document.error());
    return HotKey::decode(*document);
}

}  // namespace corvale
