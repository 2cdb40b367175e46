/*
 * Lists, reads and sets extended attributes through an open descriptor. Reading goes from
 * `userNames` to `values`, which for each name asks `valueSize`, passes the size to `charge` and
 * then calls `value`. Other processes may change attributes between these calls, so a value that
 * vanished or changed its size yields nothing rather than an error. Where the file system has no
 * support, listing gives no names, `valueSize` gives nothing and `set` gives false.
 */
#include "CorvaleCore/storage/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

namespace corvale::ExtendedAttributes {

namespace {

constexpr std::string_view userNamespace = "user.";

bool isUnsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

}  // namespace

Result<std::vector<std::string>> userNames(int descriptor, std::string_view context) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(descriptor, nullptr, 0);
        if (size < 0) {
            if (isUnsupported(errno)) return std::vector<std::string>{};
            return fail(posixError(errno, "list attributes of " + std::string(context)));
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t listed = ::flistxattr(descriptor, list.data(), list.size());
        if (listed >= 0) {
            // The list may also have shrunk since its size was asked, so the unused tail is cut
            // off before parsing.
            list.resize(static_cast<std::size_t>(listed));
            break;
        }
        // An attribute added between the two calls makes the list longer than the buffer: ask again.
        if (errno != ERANGE) return fail(posixError(errno, "list attributes of " + std::string(context)));
    }
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        // Names lie one after another, each ended by a zero byte. For "user.a" followed by
        // "security.b", the first runs from 0 to 6 and the next starts at 7; the second ends at 17
        // and is dropped for its prefix.
        const std::size_t end =
            std::find(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(), '\0') - list.begin();
        const std::string_view name(list.data() + start, end - start);
        if (name.starts_with(userNamespace)) names.emplace_back(name);
        start = end + 1;
    }
    // The kernel promises no order, while the identity of the attributes depends on ascending
    // names.
    std::ranges::sort(names);
    return names;
}

Result<std::optional<std::size_t>> valueSize(int descriptor, const std::string& name, std::string_view context) {
    // A zero buffer size asks for the length of the value without reading it.
    const ssize_t size = ::fgetxattr(descriptor, name.c_str(), nullptr, 0);
    if (size >= 0) return static_cast<std::size_t>(size);
    if (errno == ENODATA || isUnsupported(errno)) return std::nullopt;
    return fail(posixError(errno, "read attribute " + name + " of " + std::string(context)));
}

Result<std::optional<Bytes>> value(int descriptor, const std::string& name, std::size_t size,
                                   std::string_view context) {
    // One byte more than expected, so that a value that grew is seen rather than cut.
    Bytes bytes(size + 1);
    const ssize_t read = ::fgetxattr(descriptor, name.c_str(), bytes.data(), bytes.size());
    if (read < 0) {
        // With `size` 5 the buffer holds 6 bytes: a value grown to 7 fails with ERANGE here, while
        // one of 6 or 4 bytes is read and then rejected by the size comparison below.
        if (errno == ENODATA || errno == ERANGE) return std::nullopt;
        return fail(posixError(errno, "read attribute " + name + " of " + std::string(context)));
    }
    if (static_cast<std::size_t>(read) != size) return std::nullopt;
    bytes.resize(size);
    return bytes;
}

Result<std::optional<std::vector<Attribute>>> values(int descriptor, const std::vector<std::string>& names,
                                                     const std::function<Result<void>(std::size_t)>& charge,
                                                     std::string_view context) {
    std::vector<Attribute> attributes;
    attributes.reserve(names.size());
    for (const std::string& name : names) {
        auto size = valueSize(descriptor, name, context);
        if (!size) return fail(size.error());
        // One missing attribute voids the whole result, so a caller never gets a partial list.
        if (!*size) return std::nullopt;
        // Charging comes before `value` allocates its buffer, so a refusal costs no memory for
        // that value.
        if (auto charged = charge(**size); !charged) return fail(charged.error());
        auto bytes = value(descriptor, name, **size, context);
        if (!bytes) return fail(bytes.error());
        if (!*bytes) return std::nullopt;
        attributes.push_back(Attribute{name, std::move(**bytes)});
    }
    return attributes;
}

Result<bool> set(int descriptor, const std::string& name, ByteView value, std::string_view context) {
    // The flags are 0, so the attribute is created when missing and replaced when present.
    if (::fsetxattr(descriptor, name.c_str(), value.data(), value.size(), 0) == 0) return true;
    if (isUnsupported(errno)) return false;
    return fail(posixError(errno, "set attribute " + name + " of " + std::string(context)));
}

}  // namespace corvale::ExtendedAttributes
