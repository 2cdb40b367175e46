#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// The MIME type under which desktop clients see a stored representation type, without parameters:
/// the formats that the clipboard translates by their MIME type ("public.utf8-plain-text" is
/// "text/plain", "public.html" "text/html", "public.rtf" "text/rtf", "public.png" "image/png",
/// "public.file-url" "text/uri-list"); any other type was kept under the name its owner offered, so
/// it is its own MIME type when it reads as one ("image/jpeg", in lower case). Nothing for markers
/// and plain atom names ("org.corvale.Corvale.clipboard-origin", "SAVE_TARGETS"). A pure
/// translation, usable from any thread.
[[nodiscard]] std::optional<std::string> mimeTypeOfPasteboardType(std::string_view type);

}  // namespace corvale
