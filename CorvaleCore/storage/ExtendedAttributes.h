#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The extended attributes that history copies carry and digest: those of the user namespace
/// ("user."), which the owner of an entry may read and set. The other namespaces belong to the
/// system: "system." holds the access-control lists (copied on their own, PosixAccessControl),
/// "security." the labels and capabilities that the system gives each new file itself, and
/// "trusted." only administrators see. `valueSize` and `value` read an attribute of any namespace. Linux allows user
/// attributes on files and folders only, never on symbolic links. Every call works on an open descriptor, so no link is
/// ever followed. Usable from any thread, one descriptor at a time.
namespace corvale::ExtendedAttributes {

/// One attribute and its value.
struct Attribute {
    std::string name;
    Bytes value;

    bool operator==(const Attribute&) const = default;
};

/// The names of the user attributes of the open entry, ascending (byte order). A file system that
/// keeps no extended attributes has none. Errors name `context`.
[[nodiscard]] Result<std::vector<std::string>> userNames(int descriptor, std::string_view context);

/// The size of the value of `name`; nothing when the attribute does not exist (also on a file system
/// that keeps no extended attributes).
[[nodiscard]] Result<std::optional<std::size_t>> valueSize(int descriptor, const std::string& name,
                                                           std::string_view context);

/// The value of `name`, which must still be `size` bytes long; nothing when it was removed or its
/// size changed since `valueSize` reported `size`.
[[nodiscard]] Result<std::optional<Bytes>> value(int descriptor, const std::string& name, std::size_t size,
                                                 std::string_view context);

/// The values of the attributes `names` (as `userNames` gave them, ascending) of the open entry.
/// Before each value is read, its size goes to `charge`, whose failure ends the reading with that
/// error. Nothing when an attribute was removed or changed its size meanwhile.
[[nodiscard]] Result<std::optional<std::vector<Attribute>>> values(
    int descriptor, const std::vector<std::string>& names, const std::function<Result<void>(std::size_t)>& charge,
    std::string_view context);

/// Sets `name` to `value`. False, with nothing set, when the entry's file system cannot hold user
/// attributes.
[[nodiscard]] Result<bool> set(int descriptor, const std::string& name, ByteView value, std::string_view context);

}  // namespace corvale::ExtendedAttributes
