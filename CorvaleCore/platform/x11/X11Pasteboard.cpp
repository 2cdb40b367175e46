/*
 * Reads run on the calling thread through one shared selection reader, while writes and change
 * reports run on a background service that is made on first need. Both sides meet in the reader:
 * whenever the service reports an owner change or a finished write, the callback synchronizes the
 * reader first and only then notifies observers or looks up a count. Those callbacks hold the
 * reader and the observer list by shared pointer and never the pasteboard itself. The listing code
 * sees the reader only through a small adapter that also converts replies and applies the byte
 * limit again.
 */
#include "CorvaleCore/platform/x11/X11Pasteboard.h"

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/PasteboardChangeObservers.h"
#include "CorvaleCore/platform/SelectionListing.h"
#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <array>

namespace corvale::x11 {

namespace {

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

}  // namespace

/// The selection's targets and their transfers, as the shared listing reads them.
class X11Pasteboard::Formats final : public SelectionFormats {
public:
    explicit Formats(std::shared_ptr<X11SelectionReader> reader) : reader_(std::move(reader)) {}

    std::int64_t changeCount() override { return reader_->changeCount(); }
    std::optional<std::vector<std::string>> formats() override { return reader_->targets(); }
    bool hasOwner() override { return reader_->hasOwner(); }

    // The limit applies before and after conversion. With a limit of 4, the four Latin-1 bytes of
    // "café" can pass the reader, but become five bytes in UTF-8 and are then answered as over the
    // limit.
    LimitedData read(const FormatReading& reading, std::uint64_t byteLimit, std::int64_t listedCount) override {
        // Converted text may grow (Latin-1 up to twice its size as UTF-8): read what can fit, then
        // check the result.
        auto [content, replyType] = reader_->read(reading.format, acceptedReplyTypes(reading), byteLimit, listedCount);
        // Returned unchanged, so that the reader's own over-the-limit mark reaches the caller.
        if (!content.data) return content;
        auto converted = convertReply(reading.conversion, replyType, *std::move(content.data));
        if (!converted) return {};
        if (converted->size() > byteLimit) return {std::nullopt, true};
        return {std::move(converted), false};
    }

private:
    const std::shared_ptr<X11SelectionReader> reader_;
};

Result<std::shared_ptr<X11Pasteboard>> X11Pasteboard::open(std::string_view selection, std::int64_t startingChangeCount,
                                                           TaskRunnerFactory runners) {
    auto reader = X11SelectionReader::open(selection, startingChangeCount, commonTargets);
    if (!reader) return fail(reader.error());
    return std::shared_ptr<X11Pasteboard>(
        new X11Pasteboard(std::string(selection), *std::move(reader), std::move(runners)));
}

// The parameter is empty after the move, so the formats are built from the member; this relies on
// `reader_` being declared before `formats_`.
X11Pasteboard::X11Pasteboard(std::string selection, std::shared_ptr<X11SelectionReader> reader,
                             TaskRunnerFactory runners)
    : selection_(std::move(selection)),
      reader_(std::move(reader)),
      formats_(std::make_shared<Formats>(reader_)),
      runners_(std::move(runners)),
      changeObservers_(PasteboardChangeObservers::make()) {}

X11Pasteboard::~X11Pasteboard() = default;

// The reference is used after the lock is released. That holds because the service, once set, is
// not replaced before the pasteboard ends.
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
    return listSelectionItems(formats_);
}

// Listing types go to the base class; any other type is asked for directly, without building the
// items.
std::optional<std::string> X11Pasteboard::stringForType(std::string_view type) {
    if (isListingType(type)) return Pasteboard::stringForType(type);
    return selectionString(*formats_, type);
}

// The service is started for its effect alone: without it nothing would call `notify`.
Subscription X11Pasteboard::observeChanges(std::function<void()> observer) {
    (void)service();
    return changeObservers_->add(std::move(observer));
}

void X11Pasteboard::write(std::vector<NewPasteboardItem> items, WriteCompletion completion) {
    service().offer(
        servedTargets(items), [reader = reader_, completion = std::move(completion)](Result<X11OwnerChange> taken) {
            if (!taken) {
                AppLogger::core().error("Could not write the pasteboard: %s", taken.error());
                if (completion) completion(std::nullopt);
                return;
            }
            // The reader has a connection apart from the service's, so it may not have taken in
            // this change yet; without this step the lookup below could miss it.
            reader->synchronize();
            // The count of this very change, even when other clients changed the selection right after.
            std::optional<std::int64_t> changeCount = reader->countOfChange(*taken);
            // If the count was 7, this write makes it 8, and a copy by another client may make it
            // 9 before this runs. The lookup gives 8, whereas this fallback could give 9 and so
            // cover contents that are not the writer's.
            if (!changeCount) {
                AppLogger::core().error("The clipboard's own change was not counted; taking the current count");
                changeCount = reader->changeCount();
            }
            if (completion) completion(changeCount);
        });
}

}  // namespace corvale::x11
