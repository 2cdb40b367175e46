#pragma once

#include "CorvaleCore/runtime/Bytes.h"

#include <xcb/xproto.h>

#include <cstdint>
#include <span>
#include <vector>

namespace corvale::x11 {

/// The reader's side of an INCR transfer: the chunks an owner sends, put together. The first chunk
/// names the type, which must be one the reader accepts (an empty first chunk is an empty transfer);
/// every further chunk must keep that type, except the closing empty chunk, whose type counts for
/// nothing. The bytes put together never exceed the byte limit. Kept apart from the waits of the
/// transfer, so that any sequence of chunks can be checked without a display.
///
/// Not thread-safe: used by the thread that runs the transfer.
class X11IncrementalReception {
public:
    enum class Progress {
        /// The next chunk is due.
        awaitingChunk,
        /// The closing empty chunk arrived: the data is complete.
        complete,
        /// A chunk of a type not accepted, or of another type than the first.
        refused,
        /// The chunks hold more than the byte limit.
        exceedsLimit,
    };

    X11IncrementalReception(std::span<const xcb_atom_t> acceptedTypes, std::uint64_t byteLimit)
        : acceptedTypes_(acceptedTypes.begin(), acceptedTypes.end()), byteLimit_(byteLimit) {}

    /// The most bytes the next chunk may hold.
    [[nodiscard]] std::uint64_t remainingBytes() const { return byteLimit_ - data_.size(); }

    /// Takes the next chunk, a property value of type `type`. Once it returns anything but
    /// `awaitingChunk`, the transfer is over and no further chunk may be given.
    [[nodiscard]] Progress receive(xcb_atom_t type, ByteView chunk);

    /// The type the first chunk named; `XCB_ATOM_NONE` before it.
    [[nodiscard]] xcb_atom_t type() const { return type_; }

    /// The bytes received; all of them once `receive` returned `complete`.
    [[nodiscard]] Bytes takeData() { return std::move(data_); }

private:
    const std::vector<xcb_atom_t> acceptedTypes_;
    const std::uint64_t byteLimit_;
    xcb_atom_t type_ = XCB_ATOM_NONE;
    Bytes data_;
};

}  // namespace corvale::x11
