#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/runtime/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// The names under which desktop clipboards offer data, and how they become representation types
/// and back: one table for every display protocol. X11 calls these names targets, Wayland MIME
/// types; both carry the same names (Wayland sources offer the X11 text names too). Pure
/// translations, usable from any thread; what only one protocol needs stays with that protocol.

/// The format a password manager sets to mark its contents; "secret" conceals them.
inline constexpr std::string_view passwordManagerHintFormat = "x-kde-passwordManagerHint";
inline constexpr std::string_view uriListFormat = "text/uri-list";
inline constexpr std::string_view gnomeCopiedFilesFormat = "x-special/gnome-copied-files";

/// How the bytes of a format become the bytes of its representation.
enum class FormatConversion {
    /// The bytes as the owner sent them.
    none,
    /// "STRING": Latin-1 text, as UTF-8.
    latin1ToUtf8,
    /// A bare "text/plain", which names no encoding: UTF-8 when the bytes are valid UTF-8, otherwise
    /// Latin-1.
    utf8OrLatin1,
    /// "TEXT": on X11 the type of the reply decides; elsewhere like a bare "text/plain".
    textReply,
};

/// One representation a reader offers for a format.
struct FormatReading {
    std::string representationType;
    std::string format;
    FormatConversion conversion = FormatConversion::none;

    bool operator==(const FormatReading&) const = default;
};

/// What to read of an owner's formats, apart from the two formats that must be read before the
/// listing is complete (the password-manager hint and the URI list).
///
/// Text: a UTF-8 format ("UTF8_STRING" or "text/plain;charset=utf-8", the first one offered) gives
/// the text, and then no other text format is read. Without one, the first offered of "STRING"
/// (Latin-1, the one encoding X11 fixes), "TEXT" (whose X11 reply names its encoding) and a bare
/// "text/plain" (which names none) gives it, in that order of preference and at that format's
/// place; a format that then fails is not replaced by the next one. "COMPOUND_TEXT" is never read:
/// decoding it needs ISO 2022 converters, and owners that offer it usually offer "STRING" or "TEXT"
/// as well.
struct FormatPlan {
    /// The representations of the first item, in the owner's order, one per representation type.
    std::vector<FormatReading> readings;
    bool hasPasswordManagerHint = false;
    bool hasUriList = false;

    bool operator==(const FormatPlan&) const = default;
};

/// Formats that describe an X11 transfer, never data.
[[nodiscard]] bool isProtocolFormat(std::string_view format);

/// True for "text/plain;charset=utf-8" in any case and with any spacing or quoting of the parameter.
[[nodiscard]] bool isUtf8PlainTextMime(std::string_view format);

/// The text of a format name. Names are meant to be ASCII, but X11 clients intern Latin-1 names and
/// others UTF-8 ones: a name that is valid UTF-8 is taken as it is, any other as Latin-1, so that
/// every name gives valid UTF-8 text.
[[nodiscard]] std::string formatNameText(std::string_view name);

/// The names that offer a representation type again: the type's UTF-8 bytes and, when it has
/// characters beyond ASCII that all lie in Latin-1, also its Latin-1 bytes. Together they include
/// the name `formatNameText` read it from, whichever way that was decoded.
[[nodiscard]] std::vector<std::string> formatNamesOf(std::string_view type);

/// The representation type of a data format (the MIME name for image formats other than PNG; every
/// format without a translation keeps its name, as text).
[[nodiscard]] std::string representationTypeOf(std::string_view format);

/// The plan for the formats an owner offers: protocol formats dropped, text formats folded into one
/// UTF-8 text (see `FormatPlan`), duplicate representation types dropped after their first format;
/// the hint and the URI list are flagged, not planned.
[[nodiscard]] FormatPlan planFormats(const std::vector<std::string>& formats);

/// Latin-1 bytes as UTF-8.
[[nodiscard]] Bytes latin1ToUtf8(ByteView latin1);

/// Text in an encoding that nothing names: as it is when it is valid UTF-8, otherwise from Latin-1.
[[nodiscard]] Bytes untypedTextToUtf8(Bytes text);

/// The Latin-1 bytes of UTF-8 text, or nothing when a character lies outside Latin-1 or the text
/// is not UTF-8.
[[nodiscard]] std::optional<Bytes> utf8ToLatin1(ByteView utf8);

/// One format an owner serves, and its data. The formats of one representation share one buffer,
/// so an owner holds each representation once.
struct ServedFormat {
    std::string name;
    std::shared_ptr<const Bytes> data;

    /// Equal names and equal bytes, shared or not.
    bool operator==(const ServedFormat& other) const;
};

/// The formats that offer `items` to other clients. A selection holds one item, so the formats of
/// all items are merged (the first item that offers a format wins), and the file URLs of all items
/// become one "text/uri-list" and one "x-special/gnome-copied-files". UTF-8 text is served as
/// "UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "text/plain" and, when every character is in
/// Latin-1, as Latin-1 "STRING" (what readers that only know STRING decode it as); all of them
/// share the UTF-8 bytes, except STRING for text beyond ASCII, which needs bytes of its own. Types
/// without a translation are served under every name of `formatNamesOf`, so a type read from a
/// Latin-1 name is offered under that name again. Items with a sensitive marker add
/// "x-kde-passwordManagerHint" = "secret", first.
[[nodiscard]] std::vector<ServedFormat> servedFormats(const std::vector<NewPasteboardItem>& items);

}  // namespace corvale
