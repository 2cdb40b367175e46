/*
 * Translates between the format names of desktop clipboards and representation types, in both
 * directions. For reading, `planFormats` walks an owner's formats once and yields at most one
 * reading per representation type, with the conversion its bytes need. For writing,
 * `servedFormats` expands each representation into the names that readers ask for and gathers the
 * file URLs of all items into shared lists. Nothing here keeps state between calls, but order
 * matters throughout: the first format to claim a type or a name keeps it.
 */
#include "CorvaleCore/platform/ClipboardFormats.h"

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/runtime/AsciiText.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <algorithm>
#include <array>

namespace corvale {

namespace {

constexpr std::array<std::string_view, 8> protocolFormats{"TARGETS", "MULTIPLE",     "TIMESTAMP", "INCR",
                                                          "DELETE",  "SAVE_TARGETS", "ATOM_PAIR", "ATOM"};
constexpr std::string_view utf8StringFormat = "UTF8_STRING";
constexpr std::string_view utf8PlainTextFormat = "text/plain;charset=utf-8";
constexpr std::string_view latin1StringFormat = "STRING";
constexpr std::string_view textFormat = "TEXT";
constexpr std::string_view compoundTextFormat = "COMPOUND_TEXT";

// Ignores case and surrounding space, but a parameter of any kind makes the name no longer bare:
// "text/plain;charset=iso-8859-1" keeps a representation type of its own.
bool isBarePlainText(std::string_view format) { return asciiLowercased(asciiTrimmed(format)) == "text/plain"; }

bool isUtf8TextFormat(std::string_view format) { return format == utf8StringFormat || isUtf8PlainTextMime(format); }

/// Text formats whose encoding is not UTF-8, read only when no UTF-8 format exists.
bool isLegacyTextFormat(std::string_view format) {
    // "COMPOUND_TEXT" belongs here although `legacyTextConversion` gives nothing for it. Without
    // it, `planFormats` would treat the format as unknown data and plan it under its own name.
    return format == latin1StringFormat || format == textFormat || format == compoundTextFormat ||
           isBarePlainText(format);
}

/// How a legacy text format is read, or nothing for one that never is.
std::optional<FormatConversion> legacyTextConversion(std::string_view format) {
    if (format == latin1StringFormat) return FormatConversion::latin1ToUtf8;
    if (format == textFormat) return FormatConversion::textReply;
    if (isBarePlainText(format)) return FormatConversion::utf8OrLatin1;
    return std::nullopt;
}

/// The legacy text format to read: the first of the most preferred kind the owner offers.
std::optional<std::string> preferredLegacyTextFormat(const std::vector<std::string>& formats) {
    // The outer loop runs over the preference, so it outranks the owner's order: {"text/plain",
    // "TEXT"} gives "TEXT".
    constexpr std::array preference{FormatConversion::latin1ToUtf8, FormatConversion::textReply,
                                    FormatConversion::utf8OrLatin1};
    for (const FormatConversion conversion : preference) {
        // An empty optional equals no conversion, so "COMPOUND_TEXT" and formats that are not text
        // never match.
        const auto found = std::ranges::find_if(
            formats, [&](const std::string& format) { return legacyTextConversion(format) == conversion; });
        if (found != formats.end()) return *found;
    }
    return std::nullopt;
}

}  // namespace

bool isProtocolFormat(std::string_view format) {
    return std::ranges::find(protocolFormats, format) != protocolFormats.end();
}

bool isUtf8PlainTextMime(std::string_view format) {
    // Splits at the first semicolon only, so what follows is read as a single parameter. In
    // "text/plain;charset=utf-8;x=y" the value is "utf-8;x=y", which does not match.
    const std::size_t separator = format.find(';');
    if (separator == std::string_view::npos) return false;
    if (asciiLowercased(asciiTrimmed(format.substr(0, separator))) != "text/plain") return false;
    std::string_view parameter = asciiTrimmed(format.substr(separator + 1));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) return false;
    if (asciiLowercased(asciiTrimmed(parameter.substr(0, equals))) != "charset") return false;
    std::string_view value = asciiTrimmed(parameter.substr(equals + 1));
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const std::string charset = asciiLowercased(value);
    return charset == "utf-8" || charset == "utf8";
}

std::string formatNameText(std::string_view name) {
    if (isValidUtf8(name)) return std::string(name);
    // Latin-1 gives each byte value a character, so this fallback cannot fail.
    return stringOf(latin1ToUtf8(byteViewOf(name)));
}

std::vector<std::string> formatNamesOf(std::string_view type) {
    std::vector<std::string> names{std::string(type)};
    // Where plain char is signed, bytes from 0x80 up are negative and would pass the comparison
    // without the cast.
    const bool isAscii = std::ranges::all_of(type, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (isAscii) return names;
    if (auto latin1 = utf8ToLatin1(byteViewOf(type))) names.push_back(stringOf(*latin1));
    return names;
}

std::string representationTypeOf(std::string_view format) {
    if (isUtf8TextFormat(format)) return std::string(ClipboardItem::utf8TextType);
    // The lowercase copy serves only the comparisons; a name without a translation is returned in
    // the case the owner used.
    const std::string mime = asciiLowercased(format);
    if (mime == "text/html") return std::string(ClipboardItem::htmlType);
    if (mime == "text/rtf" || mime == "application/rtf") return std::string(ClipboardItem::rtfType);
    if (mime == "image/png") return std::string(ClipboardItem::pngType);
    return formatNameText(format);
}

FormatPlan planFormats(const std::vector<std::string>& formats) {
    FormatPlan plan;
    const bool hasUtf8Text =
        std::ranges::any_of(formats, [](const std::string& format) { return isUtf8TextFormat(format); });
    // Settled over the whole list before the loop, because a UTF-8 format must suppress legacy
    // ones that come before it, as in {"TEXT", "UTF8_STRING"}.
    const std::optional<std::string> legacyText = hasUtf8Text ? std::nullopt : preferredLegacyTextFormat(formats);
    for (const std::string& format : formats) {
        if (format.empty() || isProtocolFormat(format)) continue;
        if (format == passwordManagerHintFormat) {
            plan.hasPasswordManagerHint = true;
            continue;
        }
        if (format == uriListFormat) {
            plan.hasUriList = true;
            continue;
        }
        FormatReading reading{representationTypeOf(format), format, FormatConversion::none};
        if (isLegacyTextFormat(format)) {
            // When a UTF-8 format exists, `legacyText` is empty and differs from every name, so
            // all legacy formats are dropped here.
            if (format != legacyText) continue;
            // The conversion is present, because `preferredLegacyTextFormat` picks only names that
            // have one.
            reading = {std::string(ClipboardItem::utf8TextType), format, *legacyTextConversion(format)};
        }
        // Different names can lead to the same type: with "text/rtf" followed by
        // "application/rtf", only the first is read.
        const bool alreadyPlanned = std::ranges::any_of(plan.readings, [&](const FormatReading& planned) {
            return planned.representationType == reading.representationType;
        });
        if (!alreadyPlanned) plan.readings.push_back(std::move(reading));
    }
    return plan;
}

Bytes latin1ToUtf8(ByteView latin1) {
    Bytes utf8;
    utf8.reserve(latin1.size());
    for (const std::uint8_t byte : latin1) {
        if (byte < 0x80) {
            utf8.push_back(byte);
        } else {
            // The upper two bits go into the lead byte and the lower six into the continuation
            // byte: 0xE9 becomes 0xC3 0xA9.
            utf8.push_back(static_cast<std::uint8_t>(0xC0 | (byte >> 6)));
            utf8.push_back(static_cast<std::uint8_t>(0x80 | (byte & 0x3F)));
        }
    }
    return utf8;
}

Bytes untypedTextToUtf8(Bytes text) {
    // Valid UTF-8 wins even where Latin-1 would also make sense: 0xC3 0xA9 stays as it is, while
    // 0xE9 alone becomes 0xC3 0xA9.
    if (isValidUtf8(stringOf(text))) return text;
    return latin1ToUtf8(text);
}

std::optional<Bytes> utf8ToLatin1(ByteView utf8) {
    // The loop checks no continuation bytes itself; it relies on this validation when it masks the
    // byte after a lead byte.
    if (!isValidUtf8(stringOf(utf8))) return std::nullopt;
    Bytes latin1;
    latin1.reserve(utf8.size());
    for (std::size_t index = 0; index < utf8.size(); ++index) {
        const std::uint8_t byte = utf8[index];
        if (byte < 0x80) {
            latin1.push_back(byte);
        } else if ((byte == 0xC2 || byte == 0xC3) && index + 1 < utf8.size()) {
            // Reverses `latin1ToUtf8`: 0xC3 0xA9 gives 0xC0 | 0x29 = 0xE9. The increment consumes
            // the continuation byte, which would otherwise be taken as the start of a character.
            latin1.push_back(static_cast<std::uint8_t>(((byte & 0x03) << 6) | (utf8[++index] & 0x3F)));
        } else {
            // In valid UTF-8 any other lead byte starts a character above U+00FF. One such
            // character refuses the whole text, so no partial result is returned.
            return std::nullopt;
        }
    }
    return latin1;
}

bool ServedFormat::operator==(const ServedFormat& other) const {
    // Comparing the pointers first covers shared buffers and two null ones; a null on one side
    // only makes the formats unequal.
    return name == other.name && (data == other.data || (data && other.data && *data == *other.data));
}

namespace {

void serve(std::vector<ServedFormat>& served, std::string_view name, std::shared_ptr<const Bytes> data) {
    // A name already served keeps its data, which is how the first item wins when several offer
    // the same format.
    if (std::ranges::find(served, name, &ServedFormat::name) != served.end()) return;
    served.push_back({std::string(name), std::move(data)});
}

bool isAscii(ByteView bytes) {
    return std::ranges::all_of(bytes, [](std::uint8_t byte) { return byte < 0x80; });
}

std::shared_ptr<const Bytes> secretHint() { return std::make_shared<const Bytes>(bytesOf("secret")); }

void serveRepresentation(std::vector<ServedFormat>& served, const NewPasteboardItem::Representation& representation) {
    const std::string& type = representation.type;
    // The one copy that every format of this representation serves.
    const auto data = std::make_shared<const Bytes>(representation.data);
    if (type == ClipboardItem::utf8TextType) {
        serve(served, utf8StringFormat, data);
        serve(served, utf8PlainTextFormat, data);
        if (isAscii(*data)) {
            // ASCII has the same bytes in Latin-1 and UTF-8, so "STRING" can share the buffer.
            // Only other Latin-1 text needs a second one.
            serve(served, latin1StringFormat, data);
        } else if (auto latin1 = utf8ToLatin1(*data)) {
            serve(served, latin1StringFormat, std::make_shared<const Bytes>(*std::move(latin1)));
        }
        serve(served, textFormat, data);
        serve(served, "text/plain", data);
    } else if (type == ClipboardItem::htmlType) {
        serve(served, "text/html", data);
    } else if (type == ClipboardItem::rtfType) {
        serve(served, "text/rtf", data);
        serve(served, "application/rtf", data);
    } else if (type == ClipboardItem::pngType) {
        serve(served, "image/png", data);
    } else if (type == ClipboardItem::concealedPasteboardType) {
        // The marker's own data is not served. If the hint is already in the list, `serve` drops
        // this repeat.
        serve(served, passwordManagerHintFormat, secretHint());
    } else if (!isProtocolFormat(type) && type != fileURLPasteboardType) {
        for (const std::string& name : formatNamesOf(type))
            serve(served, name, data);
    }
}

}  // namespace

std::vector<ServedFormat> servedFormats(const std::vector<NewPasteboardItem>& items) {
    std::vector<ServedFormat> served;
    // All items are searched before anything is served, so a marker on the last item still puts
    // the hint at the front.
    const bool isSensitive = std::ranges::any_of(items, [](const NewPasteboardItem& item) {
        return std::ranges::any_of(item.representations(), [](const auto& representation) {
            return ClipboardItem::isSensitivePasteboardType(representation.type);
        });
    });
    if (isSensitive) serve(served, passwordManagerHintFormat, secretHint());

    std::vector<std::string> fileUris;
    for (const NewPasteboardItem& item : items) {
        for (const auto& representation : item.representations()) {
            if (representation.type == fileURLPasteboardType) {
                // Only collected here, since one list has to cover the files of every item.
                fileUris.push_back(stringOf(representation.data));
            } else {
                serveRepresentation(served, representation);
            }
        }
    }
    if (!fileUris.empty()) {
        std::string uriList;
        std::string copiedFiles = "copy";
        for (const std::string& uri : fileUris) {
            uriList += uri + "\r\n";
            copiedFiles += "\n" + uri;
        }
        serve(served, uriListFormat, std::make_shared<const Bytes>(bytesOf(uriList)));
        serve(served, gnomeCopiedFilesFormat, std::make_shared<const Bytes>(bytesOf(copiedFiles)));
    }
    return served;
}

}  // namespace corvale
