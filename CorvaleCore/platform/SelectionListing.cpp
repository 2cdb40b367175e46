/*
 * Turns the formats that a selection's owner offers into pasteboard items, and reads a single text
 * format alone. Both ways note the change count before they ask for the formats, and pass it with
 * each read, so that bytes of a later owner are not taken for those of the listed one. What
 * listing had to read is kept inside the items; the rest is held as a format to ask, which
 * `SelectionItem` passes to the selection when a reader wants it.
 */
#include "CorvaleCore/platform/SelectionListing.h"

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/PasteboardDefaults.h"
#include "CorvaleCore/platform/UriList.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <algorithm>

namespace corvale {

namespace {

/// A hint longer than this is not a hint.
constexpr std::uint64_t hintByteLimit = 4096;

// For formats whose representation goes by the format's own name.
FormatReading readingOf(std::string_view format) { return {std::string(format), std::string(format)}; }

/// One representation of a listed item: its data already read while listing, or the format to ask.
struct ListedRepresentation {
    std::string type;
    FormatReading reading;
    // When set, the owner is not asked again. When empty, each request goes to the owner, since
    // the item does not keep the answer.
    std::optional<Bytes> data;
};

// `type` and `format` may differ: a file URL is listed under its own type but came out of the URI
// list.
ListedRepresentation alreadyRead(std::string type, std::string_view format, Bytes data) {
    return {std::move(type), readingOf(format), std::move(data)};
}

/// An item of one listing. Its data comes from the owner of that listing only.
class SelectionItem final : public PasteboardItem {
public:
    // Shares the selection, so an item kept by a reader can still ask it after the listing is
    // done.
    SelectionItem(std::shared_ptr<SelectionFormats> selection, std::int64_t listedCount,
                  std::vector<ListedRepresentation> representations)
        : selection_(std::move(selection)), listedCount_(listedCount), representations_(std::move(representations)) {}

    std::vector<std::string> types() const override {
        std::vector<std::string> types;
        for (const ListedRepresentation& representation : representations_)
            types.push_back(representation.type);
        return types;
    }

    std::optional<Bytes> dataForType(std::string_view type) const override {
        return dataForTypeWithin(type, PasteboardDefaults::largestTransferBytes).data;
    }

    LimitedData dataForTypeWithin(std::string_view type, std::uint64_t byteLimit) const override {
        const auto found = std::ranges::find(representations_, type, &ListedRepresentation::type);
        if (found == representations_.end()) return {};
        if (found->data) {
            // Data over the limit is withheld whole, not cut: a URL of 20 bytes with a limit of 10
            // gives no bytes and the flag set.
            if (found->data->size() > byteLimit) return {std::nullopt, true};
            return {found->data, false};
        }
        return selection_->read(found->reading, byteLimit, listedCount_);
    }

private:
    const std::shared_ptr<SelectionFormats> selection_;
    const std::int64_t listedCount_;
    const std::vector<ListedRepresentation> representations_;
};

}  // namespace

bool isListingType(std::string_view type) {
    return type == ClipboardItem::concealedPasteboardType || type == passwordManagerHintFormat ||
           type == uriListFormat || type == fileURLPasteboardType;
}

std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> listSelectionItems(
    const std::shared_ptr<SelectionFormats>& selection) {
    // Must come before `formats()`. If the selection changes between the two calls, the count is
    // already old and the reads answer nothing; taken afterwards, it would match a new owner while
    // the formats are still the former one's.
    const std::int64_t count = selection->changeCount();
    const auto formats = selection->formats();
    if (!formats) {
        // No owner means a known, empty listing; an owner that does not answer means that the
        // contents are unknown.
        if (!selection->hasOwner()) return std::vector<std::shared_ptr<const PasteboardItem>>{};
        return std::nullopt;
    }
    const FormatPlan plan = planFormats(*formats);

    std::vector<ListedRepresentation> first;
    bool isConcealed = false;
    if (plan.hasPasswordManagerHint) {
        // Read before anything else: it decides whether anything else may be read at all.
        LimitedData hint = selection->read(readingOf(passwordManagerHintFormat), hintByteLimit, count);
        if (hint.data) {
            isConcealed = stringOf(*hint.data) == "secret";
            // Only the text "secret" becomes the concealed marker; another hint keeps its format
            // name as type. Either way the bytes are kept, so the hint is not read twice.
            first.push_back(alreadyRead(isConcealed ? std::string(ClipboardItem::concealedPasteboardType)
                                                    : std::string(passwordManagerHintFormat),
                                        passwordManagerHintFormat, *std::move(hint.data)));
        }
    }

    std::vector<std::string> uris;
    if (plan.hasUriList && isConcealed) {
        // Listed but not read: a reader can still ask for the list by its format name. `uris`
        // stays empty, so no file URLs are made from it.
        first.push_back({std::string(uriListFormat), readingOf(uriListFormat), {}});
    } else if (plan.hasUriList) {
        const LimitedData list =
            selection->read(readingOf(uriListFormat), PasteboardDefaults::largestTransferBytes, count);
        if (list.data) uris = parseUriList(*list.data);
    }
    if (!uris.empty())
        first.push_back(alreadyRead(std::string(fileURLPasteboardType), uriListFormat, bytesOf(uris.front())));
    for (const FormatReading& reading : plan.readings) {
        // The first representation of a type wins, so what was read above is not replaced by an
        // unread one of the same type.
        if (std::ranges::find(first, reading.representationType, &ListedRepresentation::type) != first.end()) continue;
        first.push_back({reading.representationType, reading, std::nullopt});
    }
    if (first.empty()) return std::vector<std::shared_ptr<const PasteboardItem>>{};

    std::vector<std::shared_ptr<const PasteboardItem>> items;
    items.push_back(std::make_shared<SelectionItem>(selection, count, std::move(first)));
    // Starts at 1 because the first URL is in the first item. URLs a, b and c give three items: a
    // with the other formats, then b alone and c alone.
    for (std::size_t index = 1; index < uris.size(); ++index) {
        std::vector<ListedRepresentation> file{
            alreadyRead(std::string(fileURLPasteboardType), uriListFormat, bytesOf(uris[index]))};
        items.push_back(std::make_shared<SelectionItem>(selection, count, std::move(file)));
    }
    return items;
}

std::optional<std::string> selectionString(SelectionFormats& selection, std::string_view type) {
    const std::int64_t count = selection.changeCount();
    const auto formats = selection.formats();
    if (!formats) return std::nullopt;
    const FormatPlan plan = planFormats(*formats);
    // Looks for the representation's type, which need not be the name under which the owner offers
    // the format.
    const auto reading = std::ranges::find(plan.readings, type, &FormatReading::representationType);
    if (reading == plan.readings.end()) return std::nullopt;
    const LimitedData data = selection.read(*reading, PasteboardDefaults::largestTransferBytes, count);
    if (!data.data) return std::nullopt;
    return decodeUtf8(*data.data);
}

}  // namespace corvale
