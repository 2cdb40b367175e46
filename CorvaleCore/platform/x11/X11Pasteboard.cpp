#include "CorvaleCore/platform/x11/X11Pasteboard.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <algorithm>

namespace corvale::x11 {

const std::uint64_t X11Pasteboard::dataByteCeiling =
    static_cast<std::uint64_t>(CaptureDefaults::payloadByteLimit + CaptureDefaults::responseOverheadBytes);

namespace {

/// A hint longer than this is not a hint.
constexpr std::uint64_t hintByteLimit = 4096;

/// One representation of a listed item: its data already read while listing, or the target to ask.
struct ListedRepresentation {
    std::string type;
    std::string target;
    TargetConversion conversion = TargetConversion::none;
    std::optional<Bytes> data;
};

/// An item of one listing. Its data comes from the owner of that listing only.
class X11PasteboardItem final : public PasteboardItem {
public:
    X11PasteboardItem(std::shared_ptr<X11SelectionReader> reader, std::int64_t listedCount,
                      std::vector<ListedRepresentation> representations)
        : reader_(std::move(reader)), listedCount_(listedCount), representations_(std::move(representations)) {}

    std::vector<std::string> types() const override {
        std::vector<std::string> types;
        for (const ListedRepresentation& representation : representations_)
            types.push_back(representation.type);
        return types;
    }

    std::optional<Bytes> dataForType(std::string_view type) const override {
        return dataForTypeWithin(type, X11Pasteboard::dataByteCeiling).data;
    }

    LimitedData dataForTypeWithin(std::string_view type, std::uint64_t byteLimit) const override {
        const auto found = std::ranges::find(representations_, type, &ListedRepresentation::type);
        if (found == representations_.end()) return {};
        if (found->data) {
            if (found->data->size() > byteLimit) return {std::nullopt, true};
            return {found->data, false};
        }
        if (found->conversion == TargetConversion::none) return reader_->read(found->target, byteLimit, listedCount_);
        // Latin-1 grows by up to half again as UTF-8; read what can fit, then check the result.
        LimitedData latin1 = reader_->read(found->target, byteLimit, listedCount_);
        if (!latin1.data) return latin1;
        Bytes utf8 = latin1ToUtf8(*latin1.data);
        if (utf8.size() > byteLimit) return {std::nullopt, true};
        return {std::move(utf8), false};
    }

private:
    const std::shared_ptr<X11SelectionReader> reader_;
    const std::int64_t listedCount_;
    const std::vector<ListedRepresentation> representations_;
};

}  // namespace

Result<std::shared_ptr<X11Pasteboard>> X11Pasteboard::open(std::string_view selection,
                                                           std::int64_t startingChangeCount) {
    auto reader = X11SelectionReader::open(selection, startingChangeCount);
    if (!reader) return fail(reader.error());
    return std::shared_ptr<X11Pasteboard>(new X11Pasteboard(std::string(selection), *std::move(reader)));
}

X11Pasteboard::X11Pasteboard(std::string selection, std::shared_ptr<X11SelectionReader> reader)
    : selection_(std::move(selection)), reader_(std::move(reader)) {}

std::string X11Pasteboard::name() const { return selection_; }

std::int64_t X11Pasteboard::changeCount() { return reader_->changeCount(); }

std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> X11Pasteboard::pasteboardItems() {
    const std::int64_t count = reader_->changeCount();
    if (!reader_->hasOwner()) return std::vector<std::shared_ptr<const PasteboardItem>>{};
    const auto targets = reader_->targets();
    if (!targets) return std::nullopt;
    const TargetPlan plan = planTargets(*targets);

    std::vector<ListedRepresentation> first;
    bool isConcealed = false;
    if (plan.hasPasswordManagerHint) {
        // Read before anything else: it decides whether anything else may be read at all.
        LimitedData hint = reader_->read(passwordManagerHintTarget, hintByteLimit, count);
        if (hint.data) {
            isConcealed = stringOf(*hint.data) == "secret";
            first.push_back({isConcealed ? std::string(ClipboardItem::concealedPasteboardType)
                                         : std::string(passwordManagerHintTarget),
                             std::string(passwordManagerHintTarget), TargetConversion::none, std::move(hint.data)});
        }
    }

    std::vector<std::string> uris;
    if (plan.hasUriList && isConcealed) {
        // Concealed contents are not read before the reader decided to take them.
        first.push_back({std::string(uriListTarget), std::string(uriListTarget), TargetConversion::none, std::nullopt});
    } else if (plan.hasUriList) {
        const LimitedData list = reader_->read(uriListTarget, dataByteCeiling, count);
        if (list.data) uris = parseUriList(*list.data);
    }
    if (!uris.empty()) {
        first.push_back({std::string(fileURLPasteboardType), std::string(uriListTarget), TargetConversion::none,
                         bytesOf(uris.front())});
    }
    for (const TargetReading& reading : plan.readings) {
        if (std::ranges::find(first, reading.representationType, &ListedRepresentation::type) != first.end()) continue;
        first.push_back({reading.representationType, reading.target, reading.conversion, std::nullopt});
    }
    if (first.empty()) return std::vector<std::shared_ptr<const PasteboardItem>>{};

    std::vector<std::shared_ptr<const PasteboardItem>> items;
    items.push_back(std::make_shared<X11PasteboardItem>(reader_, count, std::move(first)));
    for (std::size_t index = 1; index < uris.size(); ++index) {
        std::vector<ListedRepresentation> file{{std::string(fileURLPasteboardType), std::string(uriListTarget),
                                                TargetConversion::none, bytesOf(uris[index])}};
        items.push_back(std::make_shared<X11PasteboardItem>(reader_, count, std::move(file)));
    }
    return items;
}

bool X11Pasteboard::clearContents() { return writeObjects({}); }

bool X11Pasteboard::writeObjects(const std::vector<NewPasteboardItem>& items) {
    std::lock_guard lock(ownerMutex_);
    if (!owners_) {
        auto started = X11SelectionService::start();
        if (!started) {
            AppLogger::core().error("Could not write the pasteboard: %s", started.error());
            return false;
        }
        owners_ = *std::move(started);
    }
    auto owner = X11SelectionOwner::start(selection_, servedTargets(items));
    if (!owner) {
        AppLogger::core().error("Could not write the pasteboard: %s", owner.error());
        return false;
    }
    // The previous owner lost the selection already; the serving thread retires it.
    owners_->serve(*std::move(owner));
    reader_->synchronize();
    return true;
}

}  // namespace corvale::x11
