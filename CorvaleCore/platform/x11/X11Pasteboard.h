#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/x11/X11SelectionReader.h"
#include "CorvaleCore/platform/x11/X11SelectionService.h"

#include <memory>
#include <mutex>

namespace corvale::x11 {

/// The X11 selection "CLIPBOARD" or "PRIMARY" as a pasteboard.
///
/// Reading lists the owner's targets and translates them into representation types; the data of
/// each is asked of the owner only when a reader wants it, so a reader that stops at a sensitive
/// marker reads nothing else. Only the password-manager hint (first of all) and the URI list (which
/// decides the number of items) are read while listing. Items answer nothing once the owner changed.
///
/// The change count advances once per owner change of the selection, starting from the count given
/// when opening. Writing takes the selection on the caller's thread and hands the new owner to the
/// pasteboard's one serving thread (started by the first write), which serves the items until
/// another client or the next write takes the selection; a write never waits for that thread. The
/// count read right after a write includes the write.
///
/// Thread-safe; the application uses it from its main thread, the capture helper from its only one.
class X11Pasteboard final : public Pasteboard {
public:
    /// The pasteboard of `selection`, counting from `startingChangeCount`. Fails when no display is
    /// reachable.
    [[nodiscard]] static Result<std::shared_ptr<X11Pasteboard>> open(std::string_view selection,
                                                                     std::int64_t startingChangeCount);

    /// The most any representation may hold when no smaller limit is given: the largest capture
    /// budget plus the reply allowance.
    static const std::uint64_t dataByteCeiling;

    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::int64_t changeCount() override;
    [[nodiscard]] std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> pasteboardItems() override;
    bool clearContents() override;
    [[nodiscard]] bool writeObjects(const std::vector<NewPasteboardItem>& items) override;

private:
    X11Pasteboard(std::string selection, std::shared_ptr<X11SelectionReader> reader);

    const std::string selection_;
    const std::shared_ptr<X11SelectionReader> reader_;
    std::mutex ownerMutex_;
    std::unique_ptr<X11SelectionService> owners_;
};

}  // namespace corvale::x11
