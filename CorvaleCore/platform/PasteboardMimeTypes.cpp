#include "CorvaleCore/platform/PasteboardMimeTypes.h"

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/runtime/AsciiText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace corvale {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> translatedTypes{{
    {ClipboardItem::utf8TextType, "text/plain"},
    {ClipboardItem::htmlType, "text/html"},
    {ClipboardItem::rtfType, "text/rtf"},
    {ClipboardItem::pngType, "image/png"},
    {fileURLPasteboardType, "text/uri-list"},
}};

/// A token of a MIME type: printable ASCII without blanks and without the separators of the
/// grammar of media types.
bool isToken(std::string_view text) {
    constexpr std::string_view separators = "()<>@,;:\\\"/[]?=";
    return !text.empty() && std::ranges::all_of(text, [&](char c) {
        // Bytes above ASCII fail whether char is signed or not: as negative values they are below
        // the blank, as positive ones above 0x7F.
        return c > ' ' && c < 0x7F && separators.find(c) == std::string_view::npos;
    });
}

/// "type/subtype" of two tokens, in lower case; nothing for anything else.
std::optional<std::string> bareMimeType(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    if (!isToken(text.substr(0, slash)) || !isToken(text.substr(slash + 1))) return std::nullopt;
    return asciiLowercased(text);
}

}  // namespace

std::optional<std::string> mimeTypeOfPasteboardType(std::string_view type) {
    for (const auto& [pasteboardType, mimeType] : translatedTypes) {
        if (type == pasteboardType) return std::string(mimeType);
    }
    return bareMimeType(type);
}

std::string shownTypeName(std::string_view type) { return mimeTypeOfPasteboardType(type).value_or(std::string(type)); }

std::optional<std::string> pasteboardTypeOfMimeType(std::string_view mimeType) {
    const std::size_t semicolon = mimeType.find(';');
    const std::optional<std::string> bare = bareMimeType(asciiTrimmed(mimeType.substr(0, semicolon)));
    if (!bare) return std::nullopt;
    if (semicolon != std::string_view::npos) {
        // Only a UTF-8 charset on text, which is what the stored text is.
        if (*bare != "text/plain") return std::nullopt;
        const std::string parameter = asciiLowercased(asciiTrimmed(mimeType.substr(semicolon + 1)));
        if (parameter != "charset=utf-8" && parameter != "charset=\"utf-8\"") return std::nullopt;
    }
    if (*bare == "application/rtf") return std::string(ClipboardItem::rtfType);
    for (const auto& [pasteboardType, translated] : translatedTypes) {
        if (*bare == translated) return std::string(pasteboardType);
    }
    return bare;
}

}  // namespace corvale
