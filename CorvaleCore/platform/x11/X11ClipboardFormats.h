#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/UriList.h"
#include "CorvaleCore/runtime/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::x11 {

/// The target a password manager sets to mark its contents; "secret" conceals them.
inline constexpr std::string_view passwordManagerHintTarget = "x-kde-passwordManagerHint";
inline constexpr std::string_view uriListTarget = "text/uri-list";
inline constexpr std::string_view gnomeCopiedFilesTarget = "x-special/gnome-copied-files";

/// How the bytes of a target become the bytes of its representation.
enum class TargetConversion {
    /// The bytes as the owner sent them.
    none,
    /// "STRING": Latin-1 text, as UTF-8.
    latin1ToUtf8,
    /// A bare "text/plain", which names no encoding: UTF-8 when the bytes are valid UTF-8, otherwise
    /// Latin-1.
    utf8OrLatin1,
    /// "TEXT": the type of the reply decides (see `convertReply`).
    textReply,
};

/// One representation a reader offers for an X11 target.
struct TargetReading {
    std::string representationType;
    std::string target;
    TargetConversion conversion = TargetConversion::none;

    bool operator==(const TargetReading&) const = default;
};

/// What to read of an owner's targets, apart from the two targets that must be read before the
/// listing is complete (the password-manager hint and the URI list).
///
/// Text: a UTF-8 target ("UTF8_STRING" or "text/plain;charset=utf-8", the first one offered) gives
/// the text, and then no other text target is read. Without one, the first offered of "STRING"
/// (Latin-1, the one encoding the protocol fixes), "TEXT" (whose reply names its encoding) and a
/// bare "text/plain" (which names none) gives it, in that order of preference and at that target's
/// place; a target that then fails is not replaced by the next one. "COMPOUND_TEXT" is never read
/// as a target: decoding it needs ISO 2022 converters, and owners that offer it usually offer
/// "STRING" or "TEXT" as well.
struct TargetPlan {
    /// The representations of the first item, in the owner's order, one per representation type.
    std::vector<TargetReading> readings;
    bool hasPasswordManagerHint = false;
    bool hasUriList = false;

    bool operator==(const TargetPlan&) const = default;
};

/// Targets that describe the transfer, never data.
[[nodiscard]] bool isProtocolTarget(std::string_view target);

/// True for "text/plain;charset=utf-8" in any case and with any spacing or quoting of the parameter.
[[nodiscard]] bool isUtf8PlainTextMime(std::string_view target);

/// The text of an atom name. The protocol's convention is Latin-1, but clients intern UTF-8 names
/// as well: a name that is valid UTF-8 is taken as it is, any other as Latin-1, so that every name
/// gives valid UTF-8 text.
[[nodiscard]] std::string atomNameText(std::string_view name);

/// The atom names that offer a representation type again: the type's UTF-8 bytes and, when it has
/// characters beyond ASCII that all lie in Latin-1, also its Latin-1 bytes. Together they include
/// the name `atomNameText` read it from, whichever way that was decoded.
[[nodiscard]] std::vector<std::string> atomNamesOf(std::string_view type);

/// The representation type of a data target (the MIME name for image formats other than PNG; every
/// target without a translation keeps its name, as text).
[[nodiscard]] std::string representationTypeOf(std::string_view target);

/// The plan for the targets an owner offers: protocol targets dropped, text targets folded into one
/// UTF-8 text (see `TargetPlan`), duplicate representation types dropped after their first target;
/// the hint and the URI list are flagged, not planned.
[[nodiscard]] TargetPlan planTargets(const std::vector<std::string>& targets);

/// The reply types that count as data for `reading`: its own target, and for "TEXT" also
/// "UTF8_STRING", "STRING" and "COMPOUND_TEXT". A reply of any other type is no data.
[[nodiscard]] std::vector<std::string> acceptedReplyTypes(const TargetReading& reading);

/// The representation bytes of a reply of type `replyType` to a target read with `conversion`, or
/// nothing when they cannot be told apart from bytes in another encoding. For "TEXT": a
/// "UTF8_STRING" reply as it came (like the "UTF8_STRING" target), a "STRING" reply from Latin-1, a
/// "COMPOUND_TEXT" reply only when it holds nothing but ASCII and Latin-1 (see
/// `compoundTextToUtf8`), and a reply typed "TEXT" itself, which names no encoding, like a bare
/// "text/plain".
[[nodiscard]] std::optional<Bytes> convertReply(TargetConversion conversion, std::string_view replyType, Bytes data);

/// Compound text as UTF-8 when it uses only its initial character sets, ASCII and the right half
/// of Latin-1 (designating them again is allowed); nothing when it switches to any other set or
/// holds control sequences, which would need ISO 2022 converters.
[[nodiscard]] std::optional<Bytes> compoundTextToUtf8(ByteView compoundText);

/// Latin-1 bytes as UTF-8.
[[nodiscard]] Bytes latin1ToUtf8(ByteView latin1);

/// The Latin-1 bytes of UTF-8 text, or nothing when a character lies outside Latin-1 or the text
/// is not UTF-8.
[[nodiscard]] std::optional<Bytes> utf8ToLatin1(ByteView utf8);

/// One target an owner serves: its name, the type named in its replies, and the data. The targets
/// of one representation share one buffer, so an owner holds each representation once.
struct ServedTarget {
    std::string target;
    std::string replyType;
    std::shared_ptr<const Bytes> data;

    /// Equal names and equal bytes, shared or not.
    bool operator==(const ServedTarget& other) const;
};

/// The targets that offer `items` to X11 readers. One selection holds one item, so the targets of
/// all items are merged (the first item that offers a target wins), and the file URLs of all items
/// become one "text/uri-list" and one "x-special/gnome-copied-files". UTF-8 text is served as
/// UTF8_STRING, "text/plain;charset=utf-8", "TEXT" and, when every character is in Latin-1, as
/// Latin-1 "STRING" (what readers that only know STRING decode it as); all of them share the
/// UTF-8 bytes, except STRING for text beyond ASCII, which needs bytes of its own. Types without a
/// translation are served under every name of `atomNamesOf`, so a type read from a Latin-1 atom name
/// is offered under that name again. Items with a sensitive marker add "x-kde-passwordManagerHint" =
/// "secret".
[[nodiscard]] std::vector<ServedTarget> servedTargets(const std::vector<NewPasteboardItem>& items);

}  // namespace corvale::x11
