/*
 * Reads the POSIX access-control lists of an open file, sets them on an open file and renders them
 * as text. The lists are held as the raw bytes of two extended attributes, so `read` and `applyTo`
 * pass them on without parsing; only `text` decodes them. A missing list is held as empty bytes,
 * and applying empty bytes removes the attribute, so a copy also carries over the absence of a
 * list.
 */
#include "CorvaleCore/storage/PosixAccessControl.h"

#include "CorvaleCore/storage/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace corvale {

namespace {

const std::string accessAttribute = "system.posix_acl_access";
const std::string defaultAttribute = "system.posix_acl_default";

// The kernel's form: a little-endian 32-bit version, then entries of a 16-bit tag, 16-bit
// permissions and a 32-bit user or group id, all little-endian.
constexpr std::uint32_t formVersion = 2;
constexpr std::size_t headerSize = 4;
constexpr std::size_t entrySize = 8;

// Each entry carries one of these values. The id is shown only for `user` and `group`; the other
// kinds are written with an empty name.
enum Tag : std::uint16_t {
    userObject = 0x01,
    user = 0x02,
    groupObject = 0x04,
    group = 0x08,
    mask = 0x10,
    other = 0x20,
};

// POSIX lets the two codes differ, so both are compared.
bool isUnsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// Starts at the last byte, which is the most significant: the bytes 34 12 (hexadecimal) give 0x12,
// then 0x1234. The caller must make sure that `size` bytes, at most 4, exist at `offset`.
std::uint32_t littleEndian(ByteView bytes, std::size_t offset, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t index = size; index-- > 0;)
        value = value << 8 | bytes[offset + index];
    return value;
}

/// The text of one list, each line prefixed with `prefix`; nothing when `list` is malformed.
std::optional<std::string> listText(ByteView list, std::string_view prefix) {
    // A missing list is valid and gives an empty text, unlike the absent result for a malformed
    // one.
    if (list.empty()) return std::string();
    // The size check comes first, so the version is read only when the header is there. It also
    // proves that every entry in the loop is complete: 28 bytes are a header and three entries,
    // while 30 bytes are refused.
    if (list.size() < headerSize || (list.size() - headerSize) % entrySize != 0 ||
        littleEndian(list, 0, 4) != formVersion) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t offset = headerSize; offset < list.size(); offset += entrySize) {
        const auto tag = static_cast<std::uint16_t>(littleEndian(list, offset, 2));
        const auto permissions = littleEndian(list, offset + 2, 2);
        const std::uint32_t id = littleEndian(list, offset + 4, 4);
        // Only the three lowest bits have a letter; a higher bit could not be shown, so the list
        // counts as malformed.
        if (permissions > 7) return std::nullopt;
        text += prefix;
        switch (tag) {
            case userObject:
                text += "user::";
                break;
            case user:
                text += "user:" + std::to_string(id) + ":";
                break;
            case groupObject:
                text += "group::";
                break;
            case group:
                text += "group:" + std::to_string(id) + ":";
                break;
            case mask:
                text += "mask::";
                break;
            case other:
                text += "other::";
                break;
            default:
                return std::nullopt;
        }
        // Permissions 6 give "rw-" and 5 give "r-x".
        text += (permissions & 4) != 0 ? 'r' : '-';
        text += (permissions & 2) != 0 ? 'w' : '-';
        text += (permissions & 1) != 0 ? 'x' : '-';
        text += '\n';
    }
    return text;
}

// The size is asked for first and then the value, and the list may change in between. The loop
// therefore ends only with a complete value, a missing list or an error.
Result<Bytes> readList(int descriptor, const std::string& attribute, std::string_view context) {
    for (;;) {
        auto size = ExtendedAttributes::valueSize(descriptor, attribute, context);
        if (!size) return fail(size.error());
        if (!*size) return Bytes{};
        auto list = ExtendedAttributes::value(descriptor, attribute, **size, context);
        if (!list) return fail(list.error());
        // Nothing when the list changed between the two reads: read it again.
        if (*list) return std::move(**list);
    }
}

/// Sets or removes one list; false when the file system has no access-control lists.
Result<bool> applyList(int descriptor, const std::string& attribute, const Bytes& list, std::string_view context) {
    // The flag 0 creates the attribute or replaces an existing one, so the caller need not know
    // whether the file already has a list.
    const int result = list.empty() ? ::fremovexattr(descriptor, attribute.c_str())
                                    : ::fsetxattr(descriptor, attribute.c_str(), list.data(), list.size(), 0);
    // Removing a list that is not there reaches the wanted state, so it counts as success.
    if (result == 0 || (list.empty() && errno == ENODATA)) return true;
    if (isUnsupported(errno)) return false;
    return fail(posixError(errno, "set access list of " + std::string(context)));
}

}  // namespace

Result<PosixAccessControl> PosixAccessControl::read(int descriptor, std::string_view context) {
    auto access = readList(descriptor, accessAttribute, context);
    if (!access) return fail(access.error());
    auto defaults = readList(descriptor, defaultAttribute, context);
    if (!defaults) return fail(defaults.error());
    return PosixAccessControl{std::move(*access), std::move(*defaults)};
}

Result<bool> PosixAccessControl::applyTo(int descriptor, std::string_view context) const {
    auto applied = applyList(descriptor, accessAttribute, access, context);
    // A failure or an unsupported file system ends here, before the default list is touched. If
    // only the second step fails, the new access list stays in place.
    if (!applied || !*applied) return applied;
    return applyList(descriptor, defaultAttribute, defaults, context);
}

std::optional<std::string> PosixAccessControl::text() const {
    auto accessText = listText(access, "");
    auto defaultText = listText(defaults, "default:");
    // One malformed list withholds the whole text, so a caller never gets half of it.
    if (!accessText || !defaultText) return std::nullopt;
    return *accessText + *defaultText;
}

}  // namespace corvale
