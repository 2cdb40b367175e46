/*
 * Turns the pasteboard's completion-based write into a blocking call by means of a promise that
 * the completion fulfils.
 */
#include "tests/support/PasteboardWrites.h"

#include "CorvaleCore/model/ClipboardItem.h"

#include <future>
#include <memory>

namespace corvale::testing {

std::optional<std::int64_t> writeAndWait(Pasteboard& pasteboard, std::vector<NewPasteboardItem> items,
                                         std::chrono::steady_clock::duration limit) {
    // Shared with the completion, which may still come after the wait gave up.
    auto ended = std::make_shared<std::promise<std::optional<std::int64_t>>>();
    auto changeCount = ended->get_future();
    pasteboard.writeObjects(std::move(items), [ended](std::optional<std::int64_t> count) { ended->set_value(count); });
    // Giving up does not cancel the write; a late completion still finds its promise alive through
    // the captured pointer.
    if (changeCount.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return changeCount.get();
}

std::optional<std::int64_t> writeTextAndWait(Pasteboard& pasteboard, std::string_view text) {
    NewPasteboardItem item;
    // Text the item does not accept gives nothing, and no write is started.
    if (!item.setString(text, ClipboardItem::utf8TextType)) return std::nullopt;
    return writeAndWait(pasteboard, {item});
}

}  // namespace corvale::testing
