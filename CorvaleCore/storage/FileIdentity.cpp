/*
 * Computes SHA-256 identities of entries from lists of length-prefixed parts. `Builder` does the
 * framing, and `of` wraps it for a fixed list. `metadata` reads from an open descriptor, while the
 * other functions combine bytes that the caller already has. A folder takes in its children's
 * finished identities, so a tree is computed from the leaves upward. Changing the order, the text
 * form or the tag of a part changes the resulting identities.
 */
#include "CorvaleCore/storage/FileIdentity.h"

#include "CorvaleCore/storage/EntryStatus.h"
#include "CorvaleCore/storage/PosixAccessControl.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>

namespace corvale::FileIdentity {

void Builder::add(ByteView part) {
    std::array<std::uint8_t, 8> length{};
    std::uint64_t size = part.size();
    // Fills the array from its last byte to its first, whatever the machine's byte order: a size
    // of 258 gives six zeros, then 1 and 2.
    for (std::size_t index = length.size(); index-- > 0; size >>= 8)
        length[index] = static_cast<std::uint8_t>(size & 0xff);
    hash_.update(length);
    hash_.update(part);
}

Bytes Builder::finish() {
    const Sha256::Digest digest = hash_.finish();
    return Bytes(digest.begin(), digest.end());
}

Bytes of(std::initializer_list<ByteView> parts) {
    Builder builder;
    for (const ByteView part : parts)
        builder.add(part);
    return builder.finish();
}

std::string dateText(std::optional<double> seconds) {
    if (!seconds) return "0.0";
    // Fixed notation with the fewest digits that read back exactly; large enough for any double.
    std::array<char, 400> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), *seconds, std::chars_format::fixed);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    // Fixed notation writes a whole number without a point, so 100 becomes "100" and needs the
    // ending; 0.1 is left as it is.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

Result<Bytes> metadata(int descriptor, std::string_view context) {
    // Status and access list are both read through the same descriptor, so they belong to one
    // entry even if its name is reused meanwhile.
    auto status = EntryStatus::of(descriptor, context);
    if (!status) return fail(status.error());
    auto accessControl = PosixAccessControl::read(descriptor, context);
    if (!accessControl) return fail(accessControl.error());
    const std::optional<std::string> accessText = accessControl->text();
    if (!accessText) return fail(posixError(EIO, "read access list of " + std::string(context)));

    // Decimal, not octal: permissions of 0644 are hashed as "420".
    const std::string permissions = std::to_string(status->permissions());
    const std::string modified = dateText(status->modified.secondsSinceReferenceDate());
    const std::string created =
        dateText(status->created ? std::optional(status->created->secondsSinceReferenceDate()) : std::nullopt);
    return of({byteViewOf(permissions), byteViewOf(modified), byteViewOf(created), byteViewOf(*accessText)});
}

Bytes attributes(const std::vector<ExtendedAttributes::Attribute>& attributes) {
    Builder builder;
    for (const auto& attribute : attributes) {
        builder.add(attribute.name);
        builder.add(attribute.value);
    }
    return builder.finish();
}

Bytes file(const Sha256::Digest& content, ByteView attributes, ByteView metadata) {
    // The leading tag keeps entry types apart, so a file and a link cannot share the same list of
    // parts.
    return of({byteViewOf("file"), content, attributes, metadata});
}

Bytes link(std::string_view target) { return of({byteViewOf("link"), byteViewOf(target)}); }

Bytes folder(ByteView attributes, ByteView metadata, std::vector<Child> children) {
    // Sorts the function's own copy by name, so the order in which a folder was listed has no
    // effect on its identity.
    std::ranges::sort(children, {}, &Child::name);
    Builder builder;
    builder.add("directory");
    // Attributes and metadata are folded into one part, so the children's name and identity pairs
    // start at the third part.
    builder.add(of({attributes, metadata}));
    for (const Child& child : children) {
        builder.add(child.name);
        builder.add(child.identity);
    }
    return builder.finish();
}

}  // namespace corvale::FileIdentity
