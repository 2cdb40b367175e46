#pragma once

#include "CorvaleCore/platform/ClipboardFormats.h"
#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/runtime/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::x11 {

/// What X11 adds to the shared table of formats (`ClipboardFormats.h`): replies carry a type of
/// their own, which decides how the bytes of "TEXT" are decoded, and atom names that need not be
/// UTF-8.

/// The reply types that count as data for `reading`: its own target, and for "TEXT" also
/// "UTF8_STRING", "STRING" and "COMPOUND_TEXT". A reply of any other type is no data.
[[nodiscard]] std::vector<std::string> acceptedReplyTypes(const FormatReading& reading);

/// The representation bytes of a reply of type `replyType` to a target read with `conversion`, or
/// nothing when they cannot be told apart from bytes in another encoding. For "TEXT": a
/// "UTF8_STRING" reply as it came (like the "UTF8_STRING" target), a "STRING" reply from Latin-1, a
/// "COMPOUND_TEXT" reply only when it holds nothing but ASCII and Latin-1 (see
/// `compoundTextToUtf8`), and a reply typed "TEXT" itself, which names no encoding, like a bare
/// "text/plain".
[[nodiscard]] std::optional<Bytes> convertReply(FormatConversion conversion, std::string_view replyType, Bytes data);

/// Compound text as UTF-8 when it uses only its initial character sets, ASCII and the right half
/// of Latin-1 (designating them again is allowed); nothing when it switches to any other set or
/// holds control sequences, which would need ISO 2022 converters.
[[nodiscard]] std::optional<Bytes> compoundTextToUtf8(ByteView compoundText);

/// One target an owner serves: its name, the type named in its replies, and the data, shared with
/// the other targets of its representation.
struct ServedTarget {
    std::string target;
    std::string replyType;
    std::shared_ptr<const Bytes> data;

    /// Equal names and equal bytes, shared or not.
    bool operator==(const ServedTarget& other) const;
};

/// The targets that offer `items` to X11 readers: the `servedFormats`, each replying with its own
/// name as the type, except "TEXT", whose replies say "UTF8_STRING".
[[nodiscard]] std::vector<ServedTarget> servedTargets(const std::vector<NewPasteboardItem>& items);

}  // namespace corvale::x11
