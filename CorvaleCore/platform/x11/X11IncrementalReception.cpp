/*
 * Joins the chunks of one transfer, testing each before its bytes are added, so that a refused or
 * oversized chunk leaves the data as it was.
 */
#include "CorvaleCore/platform/x11/X11IncrementalReception.h"

#include <algorithm>

namespace corvale::x11 {

X11IncrementalReception::Progress X11IncrementalReception::receive(xcb_atom_t type, ByteView chunk) {
    if (type_ == XCB_ATOM_NONE) {
        if (type == XCB_ATOM_NONE || std::ranges::find(acceptedTypes_, type) == acceptedTypes_.end()) {
            return Progress::refused;
        }
        type_ = type;
    }
    // Tested before the type is compared, as the closing chunk may name another type or none.
    if (chunk.empty()) return Progress::complete;
    if (type != type_) return Progress::refused;
    // Compared with the room left, so no sum can overflow.
    if (chunk.size() > remainingBytes()) return Progress::exceedsLimit;
    data_.insert(data_.end(), chunk.begin(), chunk.end());
    return Progress::awaitingChunk;
}

}  // namespace corvale::x11
