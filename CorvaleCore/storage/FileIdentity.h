#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Sha256.h"
#include "CorvaleCore/storage/ExtendedAttributes.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The identity of a file, link or folder tree: 32 bytes that change whenever the entry's type,
/// content, extended attributes, permissions, modification or creation date, access-control lists,
/// link target or (for folders) any child does. A copy records the identity of what it made, and an
/// integrity check recomputes it from the copy on disk; both build it here, so that an untouched copy
/// yields the recorded identity exactly. The layout is stored (as hexadecimal digests in the history's
/// details documents) and must never change:
///
///     identity of parts      SHA-256 over, per part: its length as a big-endian 64-bit number, its bytes
///     metadata               identity of [permission bits in decimal, modification date, creation
///                            date, access-control text]; dates as seconds since the reference date in
///                            the shortest decimal text that reads back as the same double, with at
///                            least one fraction digit ("0.0" when missing)
///     extended attributes    identity of [name 1, value 1, name 2, value 2, …], ascending names
///     file                   identity of ["file", SHA-256 of the content, attributes, metadata]
///     link                   identity of ["link", target]
///     folder                 identity of ["directory", identity of [attributes, metadata],
///                            name 1, identity 1, name 2, identity 2, …], children by ascending name
///
/// Usable from any thread.
namespace corvale::FileIdentity {

/// The identity of `parts`, in order.
[[nodiscard]] Bytes of(std::initializer_list<ByteView> parts);

/// Builds the identity of a list of parts one part at a time.
class Builder {
public:
    void add(ByteView part);
    void add(std::string_view part) { add(byteViewOf(part)); }
    [[nodiscard]] Bytes finish();

private:
    Sha256 hash_;
};

/// A date in the identity's text form: "0.0" when missing, else the shortest decimal text that reads
/// back as `seconds`, never in exponent form, with a decimal point and at least one fraction digit.
[[nodiscard]] std::string dateText(std::optional<double> seconds);

/// The metadata identity of the open entry, from its own status and access-control lists. A list that
/// is not in the kernel's form is the POSIX error EIO.
[[nodiscard]] Result<Bytes> metadata(int descriptor, std::string_view context);

/// The identity of `attributes`, which must be in ascending name order.
[[nodiscard]] Bytes attributes(const std::vector<ExtendedAttributes::Attribute>& attributes);

[[nodiscard]] Bytes file(const Sha256::Digest& content, ByteView attributes, ByteView metadata);

[[nodiscard]] Bytes link(std::string_view target);

/// One child of a folder.
struct Child {
    std::string name;
    Bytes identity;
};

/// The identity of a folder; `children` in any order.
[[nodiscard]] Bytes folder(ByteView attributes, ByteView metadata, std::vector<Child> children);

}  // namespace corvale::FileIdentity
