#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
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
enum class TargetConversion { none, latin1ToUtf8 };

/// One representation a reader offers for an X11 target.
struct TargetReading {
    std::string representationType;
    std::string target;
    TargetConversion conversion = TargetConversion::none;

    bool operator==(const TargetReading&) const = default;
};

/// What to read of an owner's targets, apart from the two targets that must be read before the
/// listing is complete (the password-manager hint and the URI list).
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

/// The representation type of a data target (the MIME name for image formats other than PNG and for
/// every target without a translation).
[[nodiscard]] std::string representationTypeOf(std::string_view target);

/// The plan for the targets an owner offers: protocol targets dropped, text aliases folded into one
/// UTF-8 text (Latin-1 "STRING" only when no UTF-8 target exists), duplicate representation types
/// dropped after their first target; the hint and the URI list are flagged, not planned.
[[nodiscard]] TargetPlan planTargets(const std::vector<std::string>& targets);

/// The URIs of a "text/uri-list", without comment and blank lines.
[[nodiscard]] std::vector<std::string> parseUriList(ByteView data);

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
/// UTF-8 bytes, except STRING for text beyond ASCII, which needs bytes of its own. Items with a
/// sensitive marker add "x-kde-passwordManagerHint" = "secret".
[[nodiscard]] std::vector<ServedTarget> servedTargets(const std::vector<NewPasteboardItem>& items);

}  // namespace corvale::x11
