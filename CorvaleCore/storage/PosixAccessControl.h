#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// The POSIX access-control lists of one entry, beyond what its permission bits say. Linux keeps them
/// in two extended attributes in the kernel's own binary form: "system.posix_acl_access" (the entry's
/// own list) and "system.posix_acl_default" (a folder's list for new entries), each absent when the
/// entry has no such list. They are read and written as those attributes, through an open descriptor,
/// so no library is needed and no link is followed. A plain value.
struct PosixAccessControl {
    /// The kernel's form of the access list; empty when the entry has none.
    Bytes access;
    /// The kernel's form of the default list (folders only); empty when there is none.
    Bytes defaults;

    [[nodiscard]] bool empty() const { return access.empty() && defaults.empty(); }

    /// The lists of the open entry. A file system without access-control lists gives empty lists.
    [[nodiscard]] static Result<PosixAccessControl> read(int descriptor, std::string_view context);

    /// Gives the open entry exactly these lists, removing lists it has that these lack (a new file
    /// may have inherited a default list of its folder). False, with the entry unchanged, when its
    /// file system cannot hold access-control lists; the entry then has only its permission bits.
    [[nodiscard]] Result<bool> applyTo(int descriptor, std::string_view context) const;

    /// The lists in the long text form, one entry a line ("user::rw-", "user:1000:r--", "group::r-x",
    /// "mask::rwx", "other::---"), user and group ids as numbers so that the text does not depend on
    /// the user database, and the default entries after the access entries, each line prefixed with
    /// "default:". Empty when both lists are; nothing when a list is not in the kernel's form.
    [[nodiscard]] std::optional<std::string> text() const;

    bool operator==(const PosixAccessControl&) const = default;
};

}  // namespace corvale
