#pragma once

#include "CorvaleCore/coding/CodingValue.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

namespace corvale {

/// A binary property list (format version 1.0, "bplist00"). Fails for a null, and for a string or
/// key that is not valid UTF-8 or holds a NUL character, which property-list strings cannot carry.
/// Dates are written with whole microseconds, from 1933 to 2069.
[[nodiscard]] Result<Bytes> encodeBinaryPropertyList(const CodingValue& value);

/// The tree of a binary property list. Fails for bytes that are not one (a string or key that is not
/// valid UTF-8 or holds a NUL character included, so that every tree read can be written again), for
/// UID values, which the coded records never hold, for a list nested deeper than
/// `CodingValue::depthLimit`, and for an array or dictionary referred to from more than one place
/// (which would be copied at every place, doubling with every level; no writer shares them). The
/// structure is checked before the list is parsed. Dates read back exactly as stored.
[[nodiscard]] Result<CodingValue> decodeBinaryPropertyList(ByteView bytes);

}  // namespace corvale
