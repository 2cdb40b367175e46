/*
 * Presents one Wayland selection as a pasteboard by delegating to a single selection device.
 * Listing and typed reads go through an adapter that gives the shared listing code the device's
 * formats, while the change count and writes go to the device directly. Changes travel the other
 * way: the device calls back, and the callback notifies the registered observers. The device is
 * shared between the pasteboard and the adapter, so both work from the same count and the same
 * offer.
 */
#include "CorvaleCore/platform/wayland/WaylandPasteboard.h"

#include "CorvaleCore/platform/SelectionListing.h"
#include "CorvaleCore/runtime/AppLogger.h"

namespace corvale::wayland {

/// The source's MIME types and their transfers, as the shared listing reads them.
class WaylandPasteboard::Formats final : public SelectionFormats {
public:
    explicit Formats(std::shared_ptr<WaylandSelectionDevice> device) : device_(std::move(device)) {}

    std::int64_t changeCount() override { return device_->changeCount(); }
    std::optional<std::vector<std::string>> formats() override { return device_->formats(); }
    bool hasOwner() override { return device_->hasOwner(); }

    LimitedData read(const FormatReading& reading, std::uint64_t byteLimit, std::int64_t listedCount) override {
        // Latin-1 text may grow to twice its size as UTF-8: read what can fit, then check the result.
        LimitedData content = device_->read(reading.format, byteLimit, listedCount);
        // Missing data and formats that need no conversion keep the device's own answer; only
        // converted text has to be measured again.
        if (!content.data || reading.conversion == FormatConversion::none) return content;
        Bytes text = untypedTextToUtf8(*std::move(content.data));
        // With a limit of 10, eight Latin-1 bytes, four of them above 0x7F, pass the device's
        // check but become twelve here, so no data is given and the flag is set.
        if (text.size() > byteLimit) return {std::nullopt, true};
        return {std::move(text), false};
    }

private:
    const std::shared_ptr<WaylandSelectionDevice> device_;
};

Result<std::shared_ptr<WaylandPasteboard>> WaylandPasteboard::open(std::string_view selection,
                                                                   std::int64_t startingChangeCount,
                                                                   const TaskRunnerFactory& runners) {
    // Every name other than "PRIMARY" means the regular selection, while name() still returns the
    // name as it was given.
    const SelectionKind kind = selection == "PRIMARY" ? SelectionKind::primary : SelectionKind::regular;
    auto observers = PasteboardChangeObservers::make();
    // The observers exist before the device because its callback needs them. It holds them weakly,
    // so a change that arrives after they are gone notifies nobody, and the lock keeps them alive
    // during a call.
    auto device = WaylandSelectionDevice::open(kind, startingChangeCount, runners,
                                               [weak = std::weak_ptr<PasteboardChangeObservers>(observers)] {
                                                   if (const auto alive = weak.lock()) alive->notify();
                                               });
    if (!device) return fail(device.error());
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<WaylandPasteboard>(
        new WaylandPasteboard(std::string(selection), std::move(observers), *std::move(device)));
}

// formats_ is built from the member device_, since the parameter has been moved from by then;
// device_ must therefore stay declared before formats_.
WaylandPasteboard::WaylandPasteboard(std::string selection, std::shared_ptr<PasteboardChangeObservers> observers,
                                     std::shared_ptr<WaylandSelectionDevice> device)
    : selection_(std::move(selection)),
      changeObservers_(std::move(observers)),
      device_(std::move(device)),
      formats_(std::make_shared<Formats>(device_)) {}

WaylandPasteboard::~WaylandPasteboard() = default;

std::string WaylandPasteboard::name() const { return selection_; }

std::int64_t WaylandPasteboard::changeCount() { return device_->changeCount(); }

std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> WaylandPasteboard::pasteboardItems() {
    return listSelectionItems(formats_);
}

std::optional<std::string> WaylandPasteboard::stringForType(std::string_view type) {
    // Listing types are left to the base class; other types are read straight from the formats
    // without building items.
    if (isListingType(type)) return Pasteboard::stringForType(type);
    return selectionString(*formats_, type);
}

Subscription WaylandPasteboard::observeChanges(std::function<void()> observer) {
    return changeObservers_->add(std::move(observer));
}

void WaylandPasteboard::write(std::vector<NewPasteboardItem> items, WriteCompletion completion) {
    // The completion also runs on failure, with no count, so a caller that waits for it is
    // released; an empty completion is allowed.
    device_->offer(servedFormats(items), [completion = std::move(completion)](std::optional<std::int64_t> count) {
        if (!count) AppLogger::core().error("Could not write the pasteboard: the compositor is gone");
        if (completion) completion(count);
    });
}

}  // namespace corvale::wayland
