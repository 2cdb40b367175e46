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

/// The name under which scripts and desktop clients know a stored type: its MIME type where it has
/// one, else the stored name itself.
[[nodiscard]] std::string shownTypeName(std::string_view type);

/// The stored representation type of data that a desktop client names by the MIME type `mimeType`,
/// the other way round: "text/plain" (without a charset or with "utf-8") is
/// "public.utf8-plain-text", "text/html" "public.html", "text/rtf" and "application/rtf"
/// "public.rtf", "image/png" "public.png", "text/uri-list" "public.file-url"; any other MIME type is
/// kept under its own name, in lower case. Nothing for what is no MIME type, and for parameters that
/// the stored type cannot keep (a charset other than UTF-8, parameters on other types). A pure
/// translation, usable from any thread.
[[nodiscard]] std::optional<std::string> pasteboardTypeOfMimeType(std::string_view mimeType);

}  // namespace corvale
