#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/runtime/AsciiText.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <algorithm>
#include <array>

namespace corvale::x11 {

namespace {

constexpr std::array<std::string_view, 8> protocolTargets{"TARGETS", "MULTIPLE",     "TIMESTAMP", "INCR",
                                                          "DELETE",  "SAVE_TARGETS", "ATOM_PAIR", "ATOM"};
constexpr std::string_view utf8StringTarget = "UTF8_STRING";
constexpr std::string_view utf8PlainTextTarget = "text/plain;charset=utf-8";
constexpr std::string_view latin1StringTarget = "STRING";
constexpr std::string_view textTarget = "TEXT";
constexpr std::string_view compoundTextTarget = "COMPOUND_TEXT";

std::string_view textOf(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

bool isBarePlainText(std::string_view target) { return asciiLowercased(asciiTrimmed(target)) == "text/plain"; }

bool isUtf8TextTarget(std::string_view target) { return target == utf8StringTarget || isUtf8PlainTextMime(target); }

/// Text targets whose encoding is not UTF-8, read only when no UTF-8 target exists.
bool isLegacyTextTarget(std::string_view target) {
    return target == latin1StringTarget || target == textTarget || target == compoundTextTarget ||
           isBarePlainText(target);
}

/// How a legacy text target is read, or nothing for one that never is.
std::optional<TargetConversion> legacyTextConversion(std::string_view target) {
    if (target == latin1StringTarget) return TargetConversion::latin1ToUtf8;
    if (target == textTarget) return TargetConversion::textReply;
    if (isBarePlainText(target)) return TargetConversion::utf8OrLatin1;
    return std::nullopt;
}

/// The legacy text target to read: the first of the most preferred kind the owner offers.
std::optional<std::string> preferredLegacyTextTarget(const std::vector<std::string>& targets) {
    constexpr std::array preference{TargetConversion::latin1ToUtf8, TargetConversion::textReply,
                                    TargetConversion::utf8OrLatin1};
    for (const TargetConversion conversion : preference) {
        const auto found = std::ranges::find_if(
            targets, [&](const std::string& target) { return legacyTextConversion(target) == conversion; });
        if (found != targets.end()) return *found;
    }
    return std::nullopt;
}

}  // namespace

bool isProtocolTarget(std::string_view target) {
    return std::ranges::find(protocolTargets, target) != protocolTargets.end();
}

bool isUtf8PlainTextMime(std::string_view target) {
    const std::size_t separator = target.find(';');
    if (separator == std::string_view::npos) return false;
    if (asciiLowercased(asciiTrimmed(target.substr(0, separator))) != "text/plain") return false;
    std::string_view parameter = asciiTrimmed(target.substr(separator + 1));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) return false;
    if (asciiLowercased(asciiTrimmed(parameter.substr(0, equals))) != "charset") return false;
    std::string_view value = asciiTrimmed(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const std::string charset = asciiLowercased(value);
    return charset == "utf-8" || charset == "utf8";
}

std::string atomNameText(std::string_view name) {
    if (isValidUtf8(name)) return std::string(name);
    return stringOf(latin1ToUtf8(byteViewOf(name)));
}

std::vector<std::string> atomNamesOf(std::string_view type) {
    std::vector<std::string> names{std::string(type)};
    const bool isAscii = std::ranges::all_of(type, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (isAscii) return names;
    if (auto latin1 = utf8ToLatin1(byteViewOf(type))) names.push_back(stringOf(*latin1));
    return names;
}

std::string representationTypeOf(std::string_view target) {
    if (isUtf8TextTarget(target)) return std::string(ClipboardItem::utf8TextType);
    const std::string mime = asciiLowercased(target);
    if (mime == "text/html") return std::string(ClipboardItem::htmlType);
    if (mime == "text/rtf" || mime == "application/rtf") return std::string(ClipboardItem::rtfType);
    if (mime == "image/png") return std::string(ClipboardItem::pngType);
    return atomNameText(target);
}

TargetPlan planTargets(const std::vector<std::string>& targets) {
    TargetPlan plan;
    const bool hasUtf8Text =
        std::ranges::any_of(targets, [](const std::string& target) { return isUtf8TextTarget(target); });
    const std::optional<std::string> legacyText = hasUtf8Text ? std::nullopt : preferredLegacyTextTarget(targets);
    for (const std::string& target : targets) {
        if (target.empty() || isProtocolTarget(target)) continue;
        if (target == passwordManagerHintTarget) {
            plan.hasPasswordManagerHint = true;
            continue;
        }
        if (target == uriListTarget) {
            plan.hasUriList = true;
            continue;
        }
        TargetReading reading{representationTypeOf(target), target, TargetConversion::none};
        if (isLegacyTextTarget(target)) {
            if (target != legacyText) continue;
            reading = {std::string(ClipboardItem::utf8TextType), target, *legacyTextConversion(target)};
        }
        const bool alreadyPlanned = std::ranges::any_of(plan.readings, [&](const TargetReading& planned) {
            return planned.representationType == reading.representationType;
        });
        if (!alreadyPlanned) plan.readings.push_back(std::move(reading));
    }
    return plan;
}

std::vector<std::string> acceptedReplyTypes(const TargetReading& reading) {
    if (reading.conversion != TargetConversion::textReply) return {reading.target};
    return {reading.target, std::string(utf8StringTarget), std::string(latin1StringTarget),
            std::string(compoundTextTarget)};
}

std::optional<Bytes> convertReply(TargetConversion conversion, std::string_view replyType, Bytes data) {
    switch (conversion) {
        case TargetConversion::none:
            return data;
        case TargetConversion::latin1ToUtf8:
            return latin1ToUtf8(data);
        case TargetConversion::utf8OrLatin1:
            if (isValidUtf8(textOf(data))) return data;
            return latin1ToUtf8(data);
        case TargetConversion::textReply:
            if (replyType == utf8StringTarget) return data;
            if (replyType == latin1StringTarget) return latin1ToUtf8(data);
            if (replyType == compoundTextTarget) return compoundTextToUtf8(data);
            if (replyType == textTarget)
                return convertReply(TargetConversion::utf8OrLatin1, replyType, std::move(data));
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Bytes> compoundTextToUtf8(ByteView compoundText) {
    // Designations of the initial sets: ASCII to the left half, the right half of Latin-1 to the right.
    constexpr std::array<std::string_view, 2> initialDesignations{"\x1B(B", "\x1B-A"};
    constexpr std::uint8_t escape = 0x1B;
    Bytes latin1;
    latin1.reserve(compoundText.size());
    for (std::size_t index = 0; index < compoundText.size(); ++index) {
        const std::uint8_t byte = compoundText[index];
        if (byte == escape) {
            const std::string_view rest = textOf(compoundText.subspan(index));
            const auto designation = std::ranges::find_if(
                initialDesignations, [&](std::string_view sequence) { return rest.starts_with(sequence); });
            if (designation == initialDesignations.end()) return std::nullopt;
            index += designation->size() - 1;
            continue;
        }
        // C1 controls, among them the control sequence introducer of direction changes.
        if (byte >= 0x80 && byte <= 0x9F) return std::nullopt;
        latin1.push_back(byte);
    }
    return latin1ToUtf8(latin1);
}

Bytes latin1ToUtf8(ByteView latin1) {
    Bytes utf8;
    utf8.reserve(latin1.size());
    for (const std::uint8_t byte : latin1) {
        if (byte < 0x80) {
            utf8.push_back(byte);
        } else {
            utf8.push_back(static_cast<std::uint8_t>(0xC0 | (byte >> 6)));
            utf8.push_back(static_cast<std::uint8_t>(0x80 | (byte & 0x3F)));
        }
    }
    return utf8;
}

std::optional<Bytes> utf8ToLatin1(ByteView utf8) {
    if (!isValidUtf8(stringOf(utf8))) return std::nullopt;
    Bytes latin1;
    latin1.reserve(utf8.size());
    for (std::size_t index = 0; index < utf8.size(); ++index) {
        const std::uint8_t byte = utf8[index];
        if (byte < 0x80) {
            latin1.push_back(byte);
        } else if ((byte == 0xC2 || byte == 0xC3) && index + 1 < utf8.size()) {
            latin1.push_back(static_cast<std::uint8_t>(((byte & 0x03) << 6) | (utf8[++index] & 0x3F)));
        } else {
            return std::nullopt;
        }
    }
    return latin1;
}

bool ServedTarget::operator==(const ServedTarget& other) const {
    return target == other.target && replyType == other.replyType &&
           (data == other.data || (data && other.data && *data == *other.data));
}

namespace {

void serve(std::vector<ServedTarget>& served, std::string_view target, std::string_view replyType,
           std::shared_ptr<const Bytes> data) {
    if (std::ranges::find(served, target, &ServedTarget::target) != served.end()) return;
    served.push_back({std::string(target), std::string(replyType), std::move(data)});
}

bool isAscii(ByteView bytes) {
    return std::ranges::all_of(bytes, [](std::uint8_t byte) { return byte < 0x80; });
}

void serveRepresentation(std::vector<ServedTarget>& served, const NewPasteboardItem::Representation& representation) {
    const std::string& type = representation.type;
    // The one copy that every target of this representation serves.
    const auto data = std::make_shared<const Bytes>(representation.data);
    if (type == ClipboardItem::utf8TextType) {
        serve(served, utf8StringTarget, utf8StringTarget, data);
        serve(served, utf8PlainTextTarget, utf8PlainTextTarget, data);
        if (isAscii(*data)) {
            serve(served, latin1StringTarget, latin1StringTarget, data);
        } else if (auto latin1 = utf8ToLatin1(*data)) {
            serve(served, latin1StringTarget, latin1StringTarget, std::make_shared<const Bytes>(*std::move(latin1)));
        }
        serve(served, "TEXT", utf8StringTarget, data);
    } else if (type == ClipboardItem::htmlType) {
        serve(served, "text/html", "text/html", data);
    } else if (type == ClipboardItem::rtfType) {
        serve(served, "text/rtf", "text/rtf", data);
        serve(served, "application/rtf", "application/rtf", data);
    } else if (type == ClipboardItem::pngType) {
        serve(served, "image/png", "image/png", data);
    } else if (type == ClipboardItem::concealedPasteboardType) {
        serve(served, passwordManagerHintTarget, passwordManagerHintTarget,
              std::make_shared<const Bytes>(bytesOf("secret")));
    } else if (!isProtocolTarget(type) && type != fileURLPasteboardType) {
        for (const std::string& name : atomNamesOf(type))
            serve(served, name, name, data);
    }
}

}  // namespace

std::vector<ServedTarget> servedTargets(const std::vector<NewPasteboardItem>& items) {
    std::vector<ServedTarget> served;
    const bool isSensitive = std::ranges::any_of(items, [](const NewPasteboardItem& item) {
        return std::ranges::any_of(item.representations(), [](const auto& representation) {
            return ClipboardItem::isSensitivePasteboardType(representation.type);
        });
    });
    if (isSensitive) {
        serve(served, passwordManagerHintTarget, passwordManagerHintTarget,
              std::make_shared<const Bytes>(bytesOf("secret")));
    }

    std::vector<std::string> fileUris;
    for (const NewPasteboardItem& item : items) {
        for (const auto& representation : item.representations()) {
            if (representation.type == fileURLPasteboardType) {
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
        serve(served, uriListTarget, uriListTarget, std::make_shared<const Bytes>(bytesOf(uriList)));
        serve(served, gnomeCopiedFilesTarget, gnomeCopiedFilesTarget,
              std::make_shared<const Bytes>(bytesOf(copiedFiles)));
    }
    return served;
}

}  // namespace corvale::x11
