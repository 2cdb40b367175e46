#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/PasteboardChangeObservers.h"
#include "CorvaleCore/platform/wayland/WaylandSelectionDevice.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <memory>

namespace corvale::wayland {

/// The Wayland selection "CLIPBOARD" (the regular one) or "PRIMARY" as a pasteboard, through the
/// compositor's data-control protocol (`WaylandSelectionDevice`).
///
/// Listing and reading follow the shared rules of `listSelectionItems`: the source's MIME types are
/// known from its offer, so listing asks it only for the password-manager hint and the URI list;
/// the rest is read when a reader wants it, and answers nothing once the selection changed. Text
/// comes as the source sends it; Wayland names no encoding, so text that is not UTF-8 is read as
/// Latin-1. A read without a limit of its own takes at most `PasteboardDefaults::largestTransferBytes`.
///
/// The change count advances on every selection event, starting from the count given when
/// opening; `observeChanges` observers hear of each change on the device's runner, after the count
/// includes it. A write sets the selection to a source that serves the items under the names of
/// `servedFormats` until it is replaced, and completes on the runner with the count of its own
/// change. Ending a subscription waits for a call under way, so an observer must not wait for the
/// runner that ends its subscription.
///
/// Thread-safe; the application uses it from its main thread, the capture helper (which only reads)
/// from its only one.
class WaylandPasteboard final : public Pasteboard {
public:
    /// The pasteboard of `selection` ("CLIPBOARD" or "PRIMARY"), counting from `startingChangeCount`,
    /// whose device runs on a runner that `runners` makes. Fails as `WaylandSelectionDevice::open`.
    [[nodiscard]] static Result<std::shared_ptr<WaylandPasteboard>> open(
        std::string_view selection, std::int64_t startingChangeCount,
        const TaskRunnerFactory& runners = serialQueues());
    ~WaylandPasteboard() override;

    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::int64_t changeCount() override;
    [[nodiscard]] std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> pasteboardItems() override;
    [[nodiscard]] std::optional<std::string> stringForType(std::string_view type) override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> observer) override;

protected:
    /// Completes on the device's runner.
    void write(std::vector<NewPasteboardItem> items, WriteCompletion completion) override;

private:
    class Formats;

    WaylandPasteboard(std::string selection, std::shared_ptr<PasteboardChangeObservers> observers,
                      std::shared_ptr<WaylandSelectionDevice> device);

    const std::string selection_;
    const std::shared_ptr<PasteboardChangeObservers> changeObservers_;
    const std::shared_ptr<WaylandSelectionDevice> device_;
    const std::shared_ptr<Formats> formats_;
};

}  // namespace corvale::wayland
