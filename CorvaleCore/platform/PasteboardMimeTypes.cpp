/*
 * Maps stored type names to MIME types in two steps: a fixed table answers first, and any other
 * name passes only if it already has the form of a type and a subtype, in which case it is
 * returned in lower case.
 */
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

}  // namespace

std::optional<std::string> mimeTypeOfPasteboardType(std::string_view type) {
    for (const auto& [pasteboardType, mimeType] : translatedTypes) {
        if (type == pasteboardType) return std::string(mimeType);
    }
    const std::size_t slash = type.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    // The split is at the first slash, so "text/plain/extra" leaves "plain/extra", which fails
    // because a slash is a separator. A parameter fails by its semicolon, and an empty half fails
    // too.
    if (!isToken(type.substr(0, slash)) || !isToken(type.substr(slash + 1))) return std::nullopt;
    return asciiLowercased(type);
}

}  // namespace corvale
