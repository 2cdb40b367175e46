#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/x11/X11Connection.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvale::x11 {

/// Reads one X11 selection and counts its owner changes. The count advances once for every XFixes
/// owner-change event of the selection (a new owner, the owner's window destroyed, the owner's
/// client gone), including events seen while a transfer waits, so a read notices when the owner
/// changes under it. Every transfer must make progress within `progressTimeout` (each INCR chunk
/// counts); a transfer that does not, that is refused, that answers with another type, or whose
/// owner changes, yields no data. Thread-safe: one mutex serialises the connection.
class X11SelectionReader {
public:
    static constexpr std::chrono::milliseconds progressTimeout{1000};

    /// A reader of `selection` ("CLIPBOARD" or "PRIMARY") whose count starts at `startingCount`;
    /// owner changes are watched from now on. Fails without a reachable display or without XFixes.
    [[nodiscard]] static Result<std::unique_ptr<X11SelectionReader>> open(std::string_view selection,
                                                                          std::int64_t startingCount);

    /// The count after every owner change received so far.
    [[nodiscard]] std::int64_t changeCount();

    /// Makes sure that every owner change the server made before this call is counted.
    void synchronize();

    /// Whether the selection has an owner now.
    [[nodiscard]] bool hasOwner();

    /// The owner's target names, or nothing when it does not list them.
    [[nodiscard]] std::optional<std::vector<std::string>> targets();

    /// The data of `target`, reading at most `byteLimit` bytes; nothing when the count has moved
    /// past `expectedCount` before or during the transfer.
    [[nodiscard]] LimitedData read(std::string_view target, std::uint64_t byteLimit, std::int64_t expectedCount);

private:
    X11SelectionReader(std::unique_ptr<X11Connection> connection, xcb_atom_t selection, std::uint8_t xfixesFirstEvent,
                       std::int64_t startingCount);

    struct Reply {
        xcb_atom_t type = XCB_ATOM_NONE;
        Bytes data;
    };

    /// Counts an owner-change event; true when `event` was one.
    bool countOwnerChange(const xcb_generic_event_t& event);
    void processPendingEvents();
    /// The next event within the progress timeout that is not an owner change; nothing on timeout
    /// or when the owner changed past `expectedCount`.
    XcbReply<xcb_generic_event_t> nextTransferEvent(std::int64_t expectedCount);
    LimitedData transfer(xcb_atom_t target, xcb_atom_t acceptedType, std::uint64_t byteLimit,
                         std::int64_t expectedCount);
    LimitedData incrementalTransfer(xcb_atom_t acceptedType, std::uint64_t byteLimit, std::int64_t expectedCount);
    /// Takes the whole transfer property (deleting it) when it is at most `byteLimit` bytes.
    std::optional<Reply> takeProperty(std::uint64_t byteLimit, bool& exceedsLimit);

    std::mutex mutex_;
    std::unique_ptr<X11Connection> connection_;
    const xcb_atom_t selection_;
    const std::uint8_t xfixesFirstEvent_;
    xcb_atom_t property_;
    std::int64_t changeCount_;
};

}  // namespace corvale::x11
