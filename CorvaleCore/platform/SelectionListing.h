#pragma once

#include "CorvaleCore/platform/ClipboardFormats.h"
#include "CorvaleCore/platform/Pasteboard.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// A selection of a display protocol as the listing sees it: an owner that offers named formats and
/// is asked for each one's bytes. Implemented by the X11 and Wayland pasteboards; thread-safe, used
/// from the thread that reads the pasteboard.
class SelectionFormats {
public:
    virtual ~SelectionFormats() = default;

    /// The count after every change of the selection received so far.
    [[nodiscard]] virtual std::int64_t changeCount() = 0;

    /// The formats the owner offers now, in its order, or nothing when it does not say.
    [[nodiscard]] virtual std::optional<std::vector<std::string>> formats() = 0;

    /// Whether the selection has an owner now.
    [[nodiscard]] virtual bool hasOwner() = 0;

    /// The representation bytes of `reading`, at most `byteLimit` of them after its conversion;
    /// nothing when the selection has changed past `listedCount` before or during the transfer.
    [[nodiscard]] virtual LimitedData read(const FormatReading& reading, std::uint64_t byteLimit,
                                           std::int64_t listedCount) = 0;
};

/// The items of a selection, listed the same way for every display protocol. The password-manager
/// hint is read first (a hint of "secret" becomes the concealed marker), then the URI list, unless
/// the contents are concealed, since those are not read before the reader decided to take them:
/// its first URL joins the first item, every further URL is an item of its own. The other formats
/// of `planFormats` are read only when a reader asks the item for them, and answer nothing once the
/// selection changed. Empty without an owner or without formats; nothing when the owner does not
/// list its formats.
[[nodiscard]] std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> listSelectionItems(
    const std::shared_ptr<SelectionFormats>& selection);

/// The text of the representation `type`, read alone: only the list of formats and that one format
/// are asked of the owner, so an origin check reads nothing else. Nothing when the owner does not
/// offer it or its bytes are not UTF-8.
[[nodiscard]] std::optional<std::string> selectionString(SelectionFormats& selection, std::string_view type);

/// Whether `type` is one that the listing makes itself (the hint, the URI list and what they
/// become), which `selectionString` cannot read alone.
[[nodiscard]] bool isListingType(std::string_view type);

}  // namespace corvale
