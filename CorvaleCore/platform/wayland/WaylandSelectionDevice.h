#pragma once

#include "CorvaleCore/platform/ClipboardFormats.h"
#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::wayland {

/// Which selection of the seat a device watches and sets.
enum class SelectionKind {
    /// The clipboard.
    regular,
    /// The selection that a middle click pastes.
    primary,
};

/// One selection of the compositor's first seat, watched and set through a data-control protocol
/// (`ext` when the compositor offers it, else `wlr`) over a connection of its own.
///
/// The change count advances once for every selection event after opening, the selections this
/// process sets included, so a read notices when the selection changes under it. The selection
/// current at opening is the starting point, not a change.
///
/// Reading asks the source for one format through a pipe and reads it on the calling thread: each
/// wait for more bytes ends within `progressTimeout`, at most `byteLimit` bytes are kept, and a
/// read whose selection changes before or during the transfer (the source's client gone, another
/// copy) yields no data; after the end of the data one round trip makes sure of that.
///
/// Offering makes a data-control source for the formats and sets the selection to it; the source
/// serves every reader until it is replaced, each transfer written into the reader's pipe as fast
/// as the reader takes it, at most `concurrentTransferLimit` at once, a transfer that takes nothing
/// for `stallTimeout` ended.
///
/// Thread rules: the connection belongs to a runner of its own (".clipboard"), which reads every
/// event as it comes, serves the sources and calls the change handler and the offer completions.
/// `changeCount`, `formats`, `hasOwner` and `read` are for any other thread and never wait for the
/// runner, except the round trip that ends a read. Destroying the device ends the runner first,
/// abandoning offers not yet completed, then closes the connection.
class WaylandSelectionDevice {
public:
    using ChangeHandler = std::function<void()>;
    using OfferCompletion = std::function<void(std::optional<std::int64_t> changeCount)>;

    static constexpr std::chrono::milliseconds progressTimeout{1000};
    static constexpr std::size_t concurrentTransferLimit = 64;
    static constexpr Duration stallTimeout{10.0};

    /// Connects to the compositor, binds its data-control manager and the first seat's device,
    /// and takes in the current selection, waiting on the calling thread for
    /// `compositorAnswerLimit` at most; then starts the runner, made by `runners`. `onChange` is
    /// called on the runner after each change of the selection, once the count includes it. Fails
    /// (domain `ErrorDomain::wayland`, localised) without a compositor, without data-control, or
    /// for the primary selection where the protocol version lacks it.
    [[nodiscard]] static Result<std::shared_ptr<WaylandSelectionDevice>> open(SelectionKind kind,
                                                                              std::int64_t startingCount,
                                                                              const TaskRunnerFactory& runners,
                                                                              ChangeHandler onChange);

    virtual ~WaylandSelectionDevice() = default;

    /// The count after every selection event received so far.
    [[nodiscard]] virtual std::int64_t changeCount() = 0;

    /// The formats of the current selection, in its source's order: empty without a selection;
    /// nothing once the connection broke.
    [[nodiscard]] virtual std::optional<std::vector<std::string>> formats() = 0;

    [[nodiscard]] virtual bool hasOwner() = 0;

    /// The bytes of `format` as the source sends them, read as the class describes.
    [[nodiscard]] virtual LimitedData read(std::string_view format, std::uint64_t byteLimit,
                                           std::int64_t expectedCount) = 0;

    /// Sets the selection to a source of `formats` (none clears it). Returns at once; `completion`
    /// is called on the runner with the count of the change that the offer made, or nothing when
    /// the connection broke.
    virtual void offer(std::vector<ServedFormat> formats, OfferCompletion completion) = 0;
};

}  // namespace corvale::wayland
