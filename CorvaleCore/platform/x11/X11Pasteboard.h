#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/x11/X11SelectionReader.h"
#include "CorvaleCore/platform/x11/X11SelectionService.h"
#include "CorvaleCore/platform/x11/X11SelectionWatcher.h"

#include <map>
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
/// when opening. Writing takes the selection on the caller's thread and hands the new owner to the
/// pasteboard's one serving thread (started by the first write), which serves the items until
/// another client or the next write takes the selection; a write never waits for that thread. The
/// count read right after a write includes the write. Owner changes reach `observeChanges` observers
/// from a watcher thread with a connection of its own, which runs while anyone observes; ending a
/// subscription waits for a call under way, so an observer must not wait for the thread that ends
/// its subscription.
///
/// Thread-safe; the application uses it from its main thread, the capture helper from its only one.
class X11Pasteboard final : public Pasteboard, public std::enable_shared_from_this<X11Pasteboard> {
public:
    /// The pasteboard of `selection`, counting from `startingChangeCount`. Fails (domain
    /// `ErrorDomain::x11`) when no display is reachable or it lacks XFixes.
    [[nodiscard]] static Result<std::shared_ptr<X11Pasteboard>> open(std::string_view selection,
                                                                     std::int64_t startingChangeCount);
    ~X11Pasteboard() override;

    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::int64_t changeCount() override;
    [[nodiscard]] std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> pasteboardItems() override;
    [[nodiscard]] std::optional<std::string> stringForType(std::string_view type) override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> observer) override;
    bool clearContents() override;
    [[nodiscard]] bool writeObjects(const std::vector<NewPasteboardItem>& items) override;

private:
    struct ChangeObservers;

    X11Pasteboard(std::string selection, std::shared_ptr<X11SelectionReader> reader);
    void endObservation(std::uint64_t identifier);

    const std::string selection_;
    const std::shared_ptr<X11SelectionReader> reader_;
    std::mutex ownerMutex_;
    std::unique_ptr<X11SelectionService> owners_;

    const std::shared_ptr<ChangeObservers> changeObservers_;
    std::mutex watchMutex_;
    /// Runs while anyone observes.
    std::unique_ptr<X11SelectionWatcher> watcher_;
    /// A watcher whose last observer left from the watcher's own thread: stopped, not yet waited for.
    std::unique_ptr<X11SelectionWatcher> retiredWatcher_;
};

}  // namespace corvale::x11
