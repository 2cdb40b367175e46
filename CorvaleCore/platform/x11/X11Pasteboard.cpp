#include "CorvaleCore/platform/x11/X11Pasteboard.h"

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/PasteboardDefaults.h"
#include "CorvaleCore/platform/UriList.h"
#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <algorithm>
#include <array>

namespace corvale::x11 {

namespace {

/// A hint longer than this is not a hint.
constexpr std::uint64_t hintByteLimit = 4096;

/// The targets most owners offer, interned when opening so that listing them costs no round trip.
constexpr std::array<std::string_view, 15> commonTargets{"UTF8_STRING",
                                                         "text/plain;charset=utf-8",
                                                         "STRING",
                                                         "TEXT",
                                                         "COMPOUND_TEXT",
                                                         "text/plain",
                                                         "text/html",
                                                         "image/png",
                                                         "TIMESTAMP",
                                                         "MULTIPLE",
                                                         "SAVE_TARGETS",
                                                         uriListFormat,
                                                         gnomeCopiedFilesFormat,
                                                         passwordManagerHintFormat,
                                                         ClipboardItem::originPasteboardType};

/// The representation types that listing produces itself, from the hint and the URI list, rather
/// than from a planned target.
bool isListingType(std::string_view type) {
    return type == ClipboardItem::concealedPasteboardType || type == passwordManagerHintFormat ||
           type == uriListFormat || type == fileURLPasteboardType;
}

/// The bytes of the representation `reading` gives, at most `byteLimit` of them after conversion.
LimitedData readRepresentation(X11SelectionReader& reader, const FormatReading& reading, std::uint64_t byteLimit,
                               std::int64_t listedCount) {
    // Converted text may grow (Latin-1 up to twice its size as UTF-8): read what can fit, then check
    // the result.
    auto [content, replyType] = reader.read(reading.format, acceptedReplyTypes(reading), byteLimit, listedCount);
    if (!content.data) return content;
    auto converted = convertReply(reading.conversion, replyType, *std::move(content.data));
    if (!converted) return {};
    if (converted->size() > byteLimit) return {std::nullopt, true};
    return {std::move(converted), false};
}

/// One representation of a listed item: its data already read while listing, or the target to ask.
struct ListedRepresentation {
    std::string type;
    FormatReading reading;
    std::optional<Bytes> data;
};

ListedRepresentation alreadyRead(std::string type, std::string_view target, Bytes data) {
    return {std::move(type), {std::string(target), std::string(target)}, std::move(data)};
}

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
        return dataForTypeWithin(type, PasteboardDefaults::largestTransferBytes).data;
    }

    LimitedData dataForTypeWithin(std::string_view type, std::uint64_t byteLimit) const override {
        const auto found = std::ranges::find(representations_, type, &ListedRepresentation::type);
        if (found == representations_.end()) return {};
        if (found->data) {
            if (found->data->size() > byteLimit) return {std::nullopt, true};
            return {found->data, false};
        }
        return readRepresentation(*reader_, found->reading, byteLimit, listedCount_);
    }

private:
    const std::shared_ptr<X11SelectionReader> reader_;
    const std::int64_t listedCount_;
    const std::vector<ListedRepresentation> representations_;
};

}  // namespace

/// The observers of owner changes, added and removed on any thread and called on the service's runner.
/// Ending an observation waits for a round of calls under way, so no observer is called once its
/// subscription has ended; an observer may end subscriptions while it is being called.
struct X11Pasteboard::ChangeObservers {
    using Observer = std::shared_ptr<const std::function<void()>>;

    /// Held for a whole round of calls; recursive, for observers that end a subscription.
    std::recursive_mutex delivery;
    std::mutex mutex;
    std::map<std::uint64_t, Observer> observers;
    std::uint64_t nextIdentifier = 0;

    std::uint64_t add(std::function<void()> observer) {
        std::lock_guard lock(mutex);
        observers.emplace(nextIdentifier, std::make_shared<const std::function<void()>>(std::move(observer)));
        return nextIdentifier++;
    }

    void remove(std::uint64_t identifier) {
        std::lock_guard round(delivery);
        std::lock_guard lock(mutex);
        observers.erase(identifier);
    }

    void notify() {
        std::lock_guard round(delivery);
        std::map<std::uint64_t, Observer> snapshot;
        {
            std::lock_guard lock(mutex);
            snapshot = observers;
        }
        for (const auto& [identifier, observer] : snapshot) {
            bool isObserving = false;
            {
                std::lock_guard lock(mutex);
                isObserving = observers.contains(identifier);
            }
            if (isObserving) (*observer)();
        }
    }
};

Result<std::shared_ptr<X11Pasteboard>> X11Pasteboard::open(std::string_view selection, std::int64_t startingChangeCount,
                                                           TaskRunnerFactory runners) {
    auto reader = X11SelectionReader::open(selection, startingChangeCount, commonTargets);
    if (!reader) return fail(reader.error());
    return std::shared_ptr<X11Pasteboard>(
        new X11Pasteboard(std::string(selection), *std::move(reader), std::move(runners)));
}

X11Pasteboard::X11Pasteboard(std::string selection, std::shared_ptr<X11SelectionReader> reader,
                             TaskRunnerFactory runners)
    : selection_(std::move(selection)),
      reader_(std::move(reader)),
      runners_(std::move(runners)),
      changeObservers_(std::make_shared<ChangeObservers>()) {}

X11Pasteboard::~X11Pasteboard() = default;

X11SelectionService& X11Pasteboard::service() {
    std::lock_guard lock(serviceMutex_);
    if (!service_) {
        // The count includes a change before its observers hear of it.
        service_ = X11SelectionService::start(selection_, runners_, [reader = reader_, observers = changeObservers_] {
            reader->synchronize();
            observers->notify();
        });
    }
    return *service_;
}

std::string X11Pasteboard::name() const { return selection_; }

std::int64_t X11Pasteboard::changeCount() { return reader_->changeCount(); }

std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> X11Pasteboard::pasteboardItems() {
    const std::int64_t count = reader_->changeCount();
    const auto targets = reader_->targets();
    if (!targets) {
        if (!reader_->hasOwner()) return std::vector<std::shared_ptr<const PasteboardItem>>{};
        return std::nullopt;
    }
    const FormatPlan plan = planFormats(*targets);

    std::vector<ListedRepresentation> first;
    bool isConcealed = false;
    if (plan.hasPasswordManagerHint) {
        // Read before anything else: it decides whether anything else may be read at all.
        LimitedData hint = reader_->read(passwordManagerHintFormat, hintByteLimit, count);
        if (hint.data) {
            isConcealed = stringOf(*hint.data) == "secret";
            first.push_back(alreadyRead(isConcealed ? std::string(ClipboardItem::concealedPasteboardType)
                                                    : std::string(passwordManagerHintFormat),
                                        passwordManagerHintFormat, *std::move(hint.data)));
        }
    }

    std::vector<std::string> uris;
    if (plan.hasUriList && isConcealed) {
        // Concealed contents are not read before the reader decided to take them.
        first.push_back({std::string(uriListFormat), {std::string(uriListFormat), std::string(uriListFormat)}, {}});
    } else if (plan.hasUriList) {
        const LimitedData list = reader_->read(uriListFormat, PasteboardDefaults::largestTransferBytes, count);
        if (list.data) uris = parseUriList(*list.data);
    }
    if (!uris.empty())
        first.push_back(alreadyRead(std::string(fileURLPasteboardType), uriListFormat, bytesOf(uris.front())));
    for (const FormatReading& reading : plan.readings) {
        if (std::ranges::find(first, reading.representationType, &ListedRepresentation::type) != first.end()) continue;
        first.push_back({reading.representationType, reading, std::nullopt});
    }
    if (first.empty()) return std::vector<std::shared_ptr<const PasteboardItem>>{};

    std::vector<std::shared_ptr<const PasteboardItem>> items;
    items.push_back(std::make_shared<X11PasteboardItem>(reader_, count, std::move(first)));
    for (std::size_t index = 1; index < uris.size(); ++index) {
        std::vector<ListedRepresentation> file{
            alreadyRead(std::string(fileURLPasteboardType), uriListFormat, bytesOf(uris[index]))};
        items.push_back(std::make_shared<X11PasteboardItem>(reader_, count, std::move(file)));
    }
    return items;
}

std::optional<std::string> X11Pasteboard::stringForType(std::string_view type) {
    if (isListingType(type)) return Pasteboard::stringForType(type);
    // Only the list of targets and the one target asked for: an origin check reads nothing else.
    const std::int64_t count = reader_->changeCount();
    const auto targets = reader_->targets();
    if (!targets) return std::nullopt;
    const FormatPlan plan = planFormats(*targets);
    const auto reading = std::ranges::find(plan.readings, type, &FormatReading::representationType);
    if (reading == plan.readings.end()) return std::nullopt;
    const LimitedData data = readRepresentation(*reader_, *reading, PasteboardDefaults::largestTransferBytes, count);
    if (!data.data) return std::nullopt;
    return decodeUtf8(*data.data);
}

Subscription X11Pasteboard::observeChanges(std::function<void()> observer) {
    (void)service();
    const std::uint64_t identifier = changeObservers_->add(std::move(observer));
    return Subscription([observers = std::weak_ptr<ChangeObservers>(changeObservers_), identifier] {
        if (const auto alive = observers.lock()) alive->remove(identifier);
    });
}

void X11Pasteboard::write(std::vector<NewPasteboardItem> items, WriteCompletion completion) {
    service().offer(
        servedTargets(items), [reader = reader_, completion = std::move(completion)](Result<X11OwnerChange> taken) {
            if (!taken) {
                AppLogger::core().error("Could not write the pasteboard: %s", taken.error());
                if (completion) completion(std::nullopt);
                return;
            }
            reader->synchronize();
            // The count of this very change, even when other clients changed the selection right after.
            std::optional<std::int64_t> changeCount = reader->countOfChange(*taken);
            if (!changeCount) {
                AppLogger::core().error("The clipboard's own change was not counted; taking the current count");
                changeCount = reader->changeCount();
            }
            if (completion) completion(changeCount);
        });
}

}  // namespace corvale::x11
