#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11OwnerChanges.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvale::x11 {

/// Reads one X11 selection and counts its owner changes. The count advances once for every XFixes
/// owner-change event of the selection (a new owner, the owner's window destroyed, the owner's
/// client gone), including events seen while a transfer waits, so a read notices when the owner
/// changes under it.
///
/// Every wait of a transfer ends within `progressTimeout`: the wait for the owner's answer has one
/// fixed deadline, and so has the wait for each INCR chunk; only the awaited event ends a wait
/// early, so no other client can keep it alive by sending events to the reader's window. A
/// transfer that times out, that is refused, that answers with a type not accepted, or whose owner
/// changes, yields no data.
///
/// Thread-safe: one mutex serialises the connection. A transfer holds it while it waits, for one
/// `progressTimeout` at most without progress; an owner that keeps sending INCR chunks keeps it
/// until the byte limit is reached (the capture helper's lifetime bounds that). Counting holds it
/// only to take in events already received, and `synchronize` waits for the server without it, so
/// a thread that only counts (the application's main thread) never waits for the display.
class X11SelectionReader {
public:
    static constexpr std::chrono::milliseconds progressTimeout{1000};

    /// The answer of a transfer.
    struct SelectionData {
        LimitedData content;
        /// The type the owner gave its data, one of the accepted types; empty without data.
        std::string type;
    };

    /// A reader of `selection` ("CLIPBOARD" or "PRIMARY") whose count starts at `startingCount`.
    /// Besides connecting, costs one round trip to the server, which also interns `expectedNames`
    /// (the targets that owners usually offer), so that listing those later costs nothing. Owner changes are counted
    /// from the first request the server handles after opening. Fails (domain `ErrorDomain::x11`)
    /// without a reachable display or without XFixes.
    [[nodiscard]] static Result<std::unique_ptr<X11SelectionReader>> open(
        std::string_view selection, std::int64_t startingCount, std::span<const std::string_view> expectedNames);

    /// The count after every owner change received so far. Asks the server nothing.
    [[nodiscard]] std::int64_t changeCount();

    /// Makes sure that every owner change the server made before this call is counted. Waits for the
    /// server, without holding the lock that counting takes.
    void synchronize();

    /// The count that `change` gave the selection, when it is among the last `rememberedChanges`
    /// owner changes received; events already received are taken in first.
    [[nodiscard]] std::optional<std::int64_t> countOfChange(const X11OwnerChange& change);

    /// How many of the latest owner changes `countOfChange` knows.
    static constexpr std::size_t rememberedChanges = 64;

    /// Whether the selection has an owner now.
    [[nodiscard]] bool hasOwner();

    /// The owner's target names, or nothing when it does not list them. Asked of the owner once
    /// per count: while the count stays the same, the list of the first call is given again.
    [[nodiscard]] std::optional<std::vector<std::string>> targets();

    /// The data of `target` when the owner gives it one of `acceptedTypes`, reading at most
    /// `byteLimit` bytes; nothing when the count has moved past `expectedCount` before or during the
    /// transfer.
    [[nodiscard]] SelectionData read(std::string_view target, std::span<const std::string> acceptedTypes,
                                     std::uint64_t byteLimit, std::int64_t expectedCount);

    /// `read` accepting only data of the type `target` itself.
    [[nodiscard]] LimitedData read(std::string_view target, std::uint64_t byteLimit, std::int64_t expectedCount);

private:
    X11SelectionReader(std::unique_ptr<X11Connection> connection, X11OwnerChanges ownerChanges,
                       std::int64_t startingCount);

    struct Reply {
        xcb_atom_t type = XCB_ATOM_NONE;
        Bytes data;
    };
    struct Transfer {
        LimitedData content;
        xcb_atom_t type = XCB_ATOM_NONE;
    };
    struct ListedTargets {
        std::int64_t count = 0;
        std::optional<std::vector<std::string>> names;
    };

    /// Counts an owner-change event; true when `event` was one.
    bool countOwnerChange(const xcb_generic_event_t& event);
    void processPendingEvents();
    /// The first event that `isAwaited` accepts, received before `deadline`; other events are
    /// dropped, owner changes counted. Nothing on timeout, on a broken connection, or when the
    /// owner changed past `expectedCount`.
    template <typename Predicate>
    XcbReply<xcb_generic_event_t> awaitEvent(std::chrono::steady_clock::time_point deadline, std::int64_t expectedCount,
                                             Predicate isAwaited);
    Transfer transfer(xcb_atom_t target, std::span<const xcb_atom_t> acceptedTypes, std::uint64_t byteLimit,
                      std::int64_t expectedCount);
    Transfer incrementalTransfer(std::span<const xcb_atom_t> acceptedTypes, std::uint64_t byteLimit,
                                 std::int64_t expectedCount);
    /// Takes the whole transfer property (deleting it) when it is at most `byteLimit` bytes.
    std::optional<Reply> takeProperty(std::uint64_t byteLimit, bool& exceedsLimit);
    void deleteProperty();

    std::mutex mutex_;
    std::unique_ptr<X11Connection> connection_;
    const X11OwnerChanges ownerChanges_;
    const xcb_atom_t selection_;
    const xcb_atom_t property_;
    const xcb_atom_t targetsAtom_;
    const xcb_atom_t incrAtom_;
    std::int64_t changeCount_;
    /// The latest owner changes, oldest first, with the count each gave.
    std::deque<std::pair<X11OwnerChange, std::int64_t>> recentChanges_;
    std::optional<ListedTargets> listed_;
};

}  // namespace corvale::x11
