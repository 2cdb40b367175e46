#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/PasteboardChangeObservers.h"
#include "CorvaleCore/platform/x11/X11SelectionReader.h"
#include "CorvaleCore/platform/x11/X11SelectionService.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <memory>
#include <mutex>

namespace corvale::x11 {

/// The X11 selection "CLIPBOARD" or "PRIMARY" as a pasteboard.
///
/// Reading lists the owner's targets (once per change count) and translates them into
/// representation types; the data of each is asked of the owner only when a reader wants it, so a
/// reader that stops at a sensitive marker reads nothing else. Only the password-manager hint
/// (first of all) and the URI list (which decides the number of items) are read while listing.
/// `stringForType` reads the one target of the asked type and nothing else. Items answer nothing
/// once the owner changed. A read without a limit of its own takes at most
/// `PasteboardDefaults::largestTransferBytes`.
///
/// The change count advances once per owner change of the selection, starting from the count given
/// when opening; reading it takes in the owner changes already received and never waits for the
/// display. Writing and watching happen in the background, on the selection's `X11SelectionService`
/// (a task runner with a connection of its own, started by the first write or observation): a write
/// takes the selection there and completes there with the count that its own owner change gave;
/// the same connection serves the items until another client or the next write takes the
/// selection, and reports owner changes to `observeChanges` observers (after the count includes
/// them). Ending a subscription waits for a call under way, so an observer must not wait for the
/// runner that ends its subscription.
///
/// Thread-safe; the application uses it from its main thread, the capture helper (which only reads)
/// from its only one.
class X11Pasteboard final : public Pasteboard, public std::enable_shared_from_this<X11Pasteboard> {
public:
    /// The pasteboard of `selection`, counting from `startingChangeCount`, whose background service
    /// runs on a runner that `runners` makes. Fails (domain `ErrorDomain::x11`) when no display is
    /// reachable or it lacks XFixes.
    [[nodiscard]] static Result<std::shared_ptr<X11Pasteboard>> open(std::string_view selection,
                                                                     std::int64_t startingChangeCount,
                                                                     TaskRunnerFactory runners = serialQueues());
    ~X11Pasteboard() override;

    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::int64_t changeCount() override;
    [[nodiscard]] std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> pasteboardItems() override;
    [[nodiscard]] std::optional<std::string> stringForType(std::string_view type) override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> observer) override;

protected:
    /// Completes on the selection's service runner.
    void write(std::vector<NewPasteboardItem> items, WriteCompletion completion) override;

private:
    class Formats;

    X11Pasteboard(std::string selection, std::shared_ptr<X11SelectionReader> reader, TaskRunnerFactory runners);
    /// The background service, started now when it is not yet.
    X11SelectionService& service();

    const std::string selection_;
    const std::shared_ptr<X11SelectionReader> reader_;
    const std::shared_ptr<Formats> formats_;
    const TaskRunnerFactory runners_;
    const std::shared_ptr<PasteboardChangeObservers> changeObservers_;
    std::mutex serviceMutex_;
    // Declared last, so that it ends first, while the observers and the reader it uses are there.
    std::unique_ptr<X11SelectionService> service_;
};

}  // namespace corvale::x11
