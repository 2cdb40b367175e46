/*
 * Translates between clipboard bytes as X11 replies carry them and the bytes the rest of the
 * program works with. On the reading side, acceptedReplyTypes says which reply types count for a
 * target, and convertReply picks a decoder from the conversion and, for textReply alone, from the
 * reply type too. On the serving side, servedTargets pairs each shared format with the type its
 * replies name. The functions share no state, and an empty optional means the bytes were refused,
 * which differs from empty data.
 */
#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"

#include <algorithm>
#include <array>

namespace corvale::x11 {

namespace {

constexpr std::string_view utf8StringTarget = "UTF8_STRING";
constexpr std::string_view latin1StringTarget = "STRING";
constexpr std::string_view textTarget = "TEXT";
constexpr std::string_view compoundTextTarget = "COMPOUND_TEXT";

std::string_view textOf(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

}  // namespace

std::vector<std::string> acceptedReplyTypes(const FormatReading& reading) {
    if (reading.conversion != FormatConversion::textReply) return {reading.format};
    return {reading.format, std::string(utf8StringTarget), std::string(latin1StringTarget),
            std::string(compoundTextTarget)};
}

std::optional<Bytes> convertReply(FormatConversion conversion, std::string_view replyType, Bytes data) {
    switch (conversion) {
        case FormatConversion::none:
            return data;
        case FormatConversion::latin1ToUtf8:
            return latin1ToUtf8(data);
        case FormatConversion::utf8OrLatin1:
            return untypedTextToUtf8(std::move(data));
        case FormatConversion::textReply:
            if (replyType == utf8StringTarget) return data;
            if (replyType == latin1StringTarget) return latin1ToUtf8(data);
            if (replyType == compoundTextTarget) return compoundTextToUtf8(data);
            if (replyType == textTarget) return untypedTextToUtf8(std::move(data));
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
            // Matching against all that remains lets a sequence cut off by the end of the text
            // match neither designation, so it is refused without reading past the end.
            const std::string_view rest = textOf(compoundText.subspan(index));
            const auto designation = std::ranges::find_if(
                initialDesignations, [&](std::string_view sequence) { return rest.starts_with(sequence); });
            if (designation == initialDesignations.end()) return std::nullopt;
            // The loop's own increment steps over the last byte: a three-byte designation at index
            // 4 sets index to 6 here, and the next byte read is at 7.
            index += designation->size() - 1;
            continue;
        }
        // C1 controls, among them the control sequence introducer of direction changes.
        if (byte >= 0x80 && byte <= 0x9F) return std::nullopt;
        latin1.push_back(byte);
    }
    return latin1ToUtf8(latin1);
}

bool ServedTarget::operator==(const ServedTarget& other) const {
    // Comparing the pointers first makes shared data, or two null pointers, equal without reading
    // bytes; one null pointer alone makes the targets unequal.
    return target == other.target && replyType == other.replyType &&
           (data == other.data || (data && other.data && *data == *other.data));
}

std::vector<ServedTarget> servedTargets(const std::vector<NewPasteboardItem>& items) {
    std::vector<ServedTarget> targets;
    for (ServedFormat& format : servedFormats(items)) {
        // The name has to be copied here, before the next line moves it out of the format.
        std::string replyType = format.name == textTarget ? std::string(utf8StringTarget) : format.name;
        targets.push_back({std::move(format.name), std::move(replyType), std::move(format.data)});
    }
    return targets;
}

}  // namespace corvale::x11
