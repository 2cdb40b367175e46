/*
 * Converts between coding value trees and binary property lists by way of libplist nodes. Encoding
 * builds a complete node tree with plistOf and then lets the library write it. Decoding first
 * walks the raw bytes with checkPropertyListGraph, then parses them, then copies the nodes into a
 * value tree with valueOfPlist. That order matters, because both the parser and valueOfPlist
 * recurse and rely on the walk having bounded the nesting. Both directions carry a coding path
 * down the tree so that an error can name the value at fault.
 */
#include "CorvaleCore/coding/BinaryPropertyListCodec.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <plist/plist.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace corvale {

namespace {

// Freeing a node also frees its children, so a PlistNode may own only a node without a parent. A
// node that is attached to a container must be released from its PlistNode first.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistDeleter>;

// For buffers that libplist allocates and leaves to the caller to free: strings, data, keys,
// iterators and written lists.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using MallocPointer = std::unique_ptr<T, FreeDeleter>;

// The library takes strings as NUL-terminated C strings, so a text with an inner NUL would be cut
// short without notice. Such text is refused here, and so is invalid UTF-8.
Result<std::string> plistString(const std::string& text, const std::string& codingPath) {
    if (text.find('\0') != std::string::npos) return fail(unencodableError(codingPath, "contains a NUL character"));
    if (!isValidUtf8(text)) return fail(unencodableError(codingPath, "not valid UTF-8"));
    return text;
}

// Recurses through arrays and dictionaries and returns a node that the caller owns. The first
// value that cannot be stored ends the whole conversion, and the partly built containers free what
// they already hold.
Result<PlistNode> plistOf(const CodingValue& value, const std::string& codingPath) {
    return std::visit(
        [&](const auto& alternative) -> Result<PlistNode> {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, CodingValue::Null>) {
                return fail(unencodableError(codingPath, "property lists have no null value"));
            } else if constexpr (std::is_same_v<T, bool>) {
                return PlistNode(plist_new_bool(alternative ? 1 : 0));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // Binary property lists store 8-byte integers as signed two's complement.
                return PlistNode(plist_new_uint(static_cast<std::uint64_t>(alternative)));
            } else if constexpr (std::is_same_v<T, double>) {
                return PlistNode(plist_new_real(alternative));
            } else if constexpr (std::is_same_v<T, std::string>) {
                auto text = plistString(alternative, codingPath);
                if (!text) return fail(text.error());
                return PlistNode(plist_new_string(text->c_str()));
            } else if constexpr (std::is_same_v<T, Bytes>) {
                // An empty vector may return a null data pointer, so an empty value passes the
                // address of a static byte with length 0 instead.
                static const char empty = 0;
                const char* data = alternative.empty() ? &empty : reinterpret_cast<const char*>(alternative.data());
                return PlistNode(plist_new_data(data, alternative.size()));
            } else if constexpr (std::is_same_v<T, Date>) {
                // The date node takes seconds since the reference date, split into whole seconds and
                // microseconds; the split keeps microseconds non-negative.
                const double seconds = alternative.secondsSinceReferenceDate;
                // The date node takes 32-bit seconds. Testing for finite values first catches NaN,
                // for which both range comparisons would be false. The upper bound is exclusive,
                // which leaves room for the carry below: the largest whole second that floor can
                // give is 2147483646, and one more still fits.
                if (!std::isfinite(seconds) || seconds < std::numeric_limits<std::int32_t>::min() ||
                    seconds >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
                    return fail(unencodableError(codingPath, "date out of range"));
                }
                // Rounding down, not toward zero, is what keeps the fraction positive: -1.25
                // becomes -2 seconds and 750000 microseconds.
                auto wholeSeconds = static_cast<std::int64_t>(std::floor(seconds));
                auto microseconds = static_cast<std::int64_t>(std::llround((seconds - wholeSeconds) * 1e6));
                // Rounding can reach a full second: 0.9999997 gives 1000000 microseconds, which is
                // carried to 1 second and 0 microseconds.
                if (microseconds >= 1000000) {
                    wholeSeconds += 1;
                    microseconds -= 1000000;
                }
                return PlistNode(
                    plist_new_date(static_cast<std::int32_t>(wholeSeconds), static_cast<std::int32_t>(microseconds)));
            } else if constexpr (std::is_same_v<T, CodingValue::Array>) {
                PlistNode array(plist_new_array());
                for (std::size_t index = 0; index < alternative.size(); ++index) {
                    auto element = plistOf(alternative[index], elementPath(codingPath, index));
                    if (!element) return fail(element.error());
                    // The array takes ownership here, so the element must give up its pointer or
                    // the node would be freed twice.
                    plist_array_append_item(array.get(), element->release());
                }
                return array;
            } else {
                PlistNode dictionary(plist_new_dict());
                for (const CodingEntry& entry : alternative) {
                    // The member's path is built before its key is checked, so an error about the
                    // key names the key itself.
                    const std::string path = keyPath(codingPath, entry.key);
                    auto key = plistString(entry.key, path);
                    if (!key) return fail(key.error());
                    auto member = plistOf(entry.value, path);
                    if (!member) return fail(member.error());
                    plist_dict_set_item(dictionary.get(), key->c_str(), member->release());
                }
                return dictionary;
            }
        },
        value.value);
}

Error notAPropertyListError() { return corruptedDataError("", "not a binary property list"); }

/// The big-endian unsigned number of `size` bytes (1 to 8) at `offset`.
std::uint64_t bigEndianAt(ByteView bytes, std::size_t offset, std::size_t size) {
    // There is no bounds check here; callers must have made sure that the range lies within the
    // bytes. The bytes 0x01 0x2C give 1 * 256 + 44 = 300.
    std::uint64_t number = 0;
    for (std::size_t index = 0; index < size; ++index)
        number = (number << 8) | bytes[offset + index];
    return number;
}

/// Checks the object graph of a binary property list before it is parsed, since the parser follows
/// references recursively and copies an array or dictionary at every place that refers to it:
/// arrays and dictionaries must nest at most `CodingValue::depthLimit` deep and each be referred to
/// from one place only. Walks the graph with a stack of its own.
Result<void> checkPropertyListGraph(ByteView bytes) {
    constexpr std::size_t headerSize = 8;
    constexpr std::size_t trailerSize = 32;
    // Below 40 bytes the subtraction on the next line could wrap around, and there would be no
    // full trailer to read.
    if (bytes.size() < headerSize + trailerSize) return fail(notAPropertyListError());
    const std::size_t trailer = bytes.size() - trailerSize;
    const std::size_t offsetSize = bytes[trailer + 6];
    const std::size_t referenceSize = bytes[trailer + 7];
    const std::uint64_t objectCount = bigEndianAt(bytes, trailer + 8, 8);
    const std::uint64_t topObject = bigEndianAt(bytes, trailer + 16, 8);
    const std::uint64_t tableOffset = bigEndianAt(bytes, trailer + 24, 8);
    // The order of these tests counts: the offset size is known to be non-zero before it divides,
    // and the table to start no later than the trailer before the subtraction. Dividing avoids a
    // product that could overflow. It also ties the object count to the input size, which bounds
    // the allocation of seen: a 3-byte table with 1-byte offsets allows at most 3 objects.
    if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8 || tableOffset < headerSize ||
        tableOffset > trailer || objectCount == 0 || objectCount > (trailer - tableOffset) / offsetSize ||
        topObject >= objectCount) {
        return fail(notAPropertyListError());
    }

    /// The references that a container object holds: where they start and how many there are.
    struct Container {
        std::size_t referencesAt = 0;
        std::uint64_t count = 0;
        // Index of the next reference to follow, so that the walk can resume this container after
        // finishing a nested one.
        std::uint64_t next = 0;
    };
    // An object that is no container needs no look, except a string; one that the walk cannot read
    // fails.
    const auto containerAt = [&](std::uint64_t object) -> Result<std::optional<Container>> {
        // The object number must be below objectCount, or this would read past the offset table.
        // Both the top object and each reference are checked before they get here.
        const std::uint64_t offset = bigEndianAt(bytes, tableOffset + object * offsetSize, offsetSize);
        if (offset < headerSize || offset >= tableOffset) return fail(notAPropertyListError());
        const std::uint8_t marker = bytes[offset];
        // The high four bits give the type and the low four the count: 0xA2 is an array of two
        // elements.
        const unsigned type = marker >> 4;
        const bool isString = type == 0x5 || type == 0x6;  // ASCII and UTF-16, dictionary keys among them
        if (!isString && (type < 0xA || type > 0xD)) return std::optional<Container>();
        std::size_t at = offset + 1;
        std::uint64_t count = marker & 0x0F;
        if (count == 0x0F) {  // the count follows as an integer object
            if (at >= tableOffset || (bytes[at] >> 4) != 0x1 || (bytes[at] & 0x0F) > 3)
                return fail(notAPropertyListError());
            // The low bits of the integer marker are a power of two, giving 1, 2, 4 or 8 bytes.
            // For a string starting 0x5F 0x11 0x01 0x2C, the size is 2 and the count 300, and the
            // characters begin four bytes after the marker.
            const std::size_t size = std::size_t{1} << (bytes[at] & 0x0F);
            if (at + 1 + size > tableOffset) return fail(notAPropertyListError());
            count = bigEndianAt(bytes, at + 1, size);
            at += 1 + size;
        }
        if (isString) {
            // The parser aborts the process on a string that holds a NUL character.
            const std::size_t unit = type == 0x6 ? 2 : 1;
            // Checked before the loop so that no character is read from beyond the object area.
            // UTF-16 strings count two-byte units, not bytes.
            if (count > (tableOffset - at) / unit) return fail(notAPropertyListError());
            for (std::size_t index = 0; index < count; ++index) {
                // Compares whole units, since a UTF-16 letter such as 0x0041 has a zero byte
                // without being a NUL.
                if (bigEndianAt(bytes, at + index * unit, unit) == 0)
                    return fail(corruptedDataError("", "a string holds a NUL character"));
            }
            return std::optional<Container>();
        }
        // A dictionary with marker 0xD1 therefore has two references. Following the keys as well
        // puts key strings through the NUL check.
        if (type == 0xD) count *= 2;  // keys, then values
        if (count > (tableOffset - at) / referenceSize) return fail(notAPropertyListError());
        return std::optional<Container>(Container{at, count, 0});
    };

    // Marks containers only, indexed by object number.
    std::vector<bool> seen(objectCount, false);
    // The chain of containers from the top object to the one being read, so its size is the
    // current depth.
    std::vector<Container> open;
    const auto visit = [&](std::uint64_t object) -> Result<void> {
        auto container = containerAt(object);
        if (!container) return fail(container.error());
        // Strings and plain values return before the seen test, so they may be shared freely.
        if (!*container) return {};
        // This also stops cycles: a container that refers to itself or to one of its ancestors is
        // already marked.
        if (seen[object]) return fail(corruptedDataError("", "an array or dictionary is referred to more than once"));
        seen[object] = true;
        if (open.size() == CodingValue::depthLimit) return fail(nestedTooDeeplyError());
        open.push_back(**container);
        return {};
    };
    // If the top object is a plain value, nothing is pushed and the loop below does not run.
    if (auto visited = visit(topObject); !visited) return visited;
    while (!open.empty()) {
        Container& current = open.back();
        if (current.next == current.count) {
            open.pop_back();
            continue;
        }
        // The position advances before visit is called, because visit may push onto open and
        // thereby invalidate current. The reference is fetched afresh on each round for the same
        // reason.
        const std::uint64_t reference =
            bigEndianAt(bytes, current.referencesAt + current.next++ * referenceSize, referenceSize);
        if (reference >= objectCount) return fail(notAPropertyListError());
        if (auto visited = visit(reference); !visited) return visited;
    }
    return {};
}

/// The exact date of a date node. The node keeps the float64 of the format, but its getter hands
/// out whole seconds and truncated microseconds (and loses the sign of a fraction before the
/// reference date), so the date is read from the node written alone as a property list: header,
/// then the date object, marker 0x33 followed by the big-endian float64.
Date dateOfPlist(plist_t node) {
    // The copy has no parent, so it is written as a list of its own whose single object directly
    // follows the 8-byte header.
    const PlistNode copy(plist_copy(node));
    char* raw = nullptr;
    std::uint32_t length = 0;
    if (copy) plist_to_bin(copy.get(), &raw, &length);
    const MallocPointer<char> encoded(raw);
    constexpr std::size_t markerOffset = 8;
    // Nine bytes are needed from the marker on: the marker itself and the eight of the number.
    if (encoded && length >= markerOffset + 9 && static_cast<std::uint8_t>(encoded.get()[markerOffset]) == 0x33) {
        std::uint64_t bits = 0;
        for (std::size_t index = 1; index <= 8; ++index) {
            bits = (bits << 8) | static_cast<std::uint8_t>(encoded.get()[markerOffset + index]);
        }
        return Date{std::bit_cast<double>(bits)};
    }
    // Fallback for when the written form cannot be used, precise to microseconds only. The
    // fraction is applied away from zero: -1 seconds and 500000 microseconds give -1.5.
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    const double fraction = static_cast<double>(microseconds < 0 ? -microseconds : microseconds) / 1e6;
    const double whole = static_cast<double>(seconds);
    return Date{seconds < 0 ? whole - fraction : whole + fraction};
}

// The reverse of plistOf. Nodes are borrowed from the tree that the caller owns and are not freed
// here; only buffers handed out by the getters are. The recursion has no depth check of its own
// and relies on checkPropertyListGraph having run.
Result<CodingValue> valueOfPlist(plist_t node, const std::string& codingPath) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return CodingValue::boolean(flag != 0);
        }
        case PLIST_UINT: {
            std::uint64_t number = 0;
            plist_get_uint_val(node, &number);
            // The cast restores the sign that plistOf cast away: 0xFFFFFFFFFFFFFFFB reads back as
            // -5.
            return CodingValue::integer(static_cast<std::int64_t>(number));
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return CodingValue::real(number);
        }
        case PLIST_STRING: {
            char* raw = nullptr;
            plist_get_string_val(node, &raw);
            const MallocPointer<char> text(raw);
            // Reading up to the first NUL loses nothing, since lists with a NUL in a string were
            // refused before parsing.
            std::string string = text ? std::string(text.get()) : std::string();
            // An ASCII string object may carry any byte; a string the encoder could not write back is
            // no valid list.
            if (!isValidUtf8(string)) return fail(corruptedDataError(codingPath, "string not valid UTF-8"));
            return CodingValue::string(std::move(string));
        }
        case PLIST_DATA: {
            char* raw = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &raw, &length);
            const MallocPointer<char> data(raw);
            if (!data || length == 0) return CodingValue::bytes({});
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.get());
            return CodingValue::bytes(Bytes(bytes, bytes + length));
        }
        case PLIST_DATE:
            return CodingValue::date(dateOfPlist(node));
        case PLIST_ARRAY: {
            const std::uint32_t count = plist_array_get_size(node);
            CodingValue::Array array;
            array.reserve(count);
            for (std::uint32_t index = 0; index < count; ++index) {
                auto element = valueOfPlist(plist_array_get_item(node, index), elementPath(codingPath, index));
                if (!element) return fail(element.error());
                array.push_back(*std::move(element));
            }
            return CodingValue::array(std::move(array));
        }
        case PLIST_DICT: {
            CodingValue::Dictionary dictionary;
            plist_dict_iter rawIterator = nullptr;
            plist_dict_new_iter(node, &rawIterator);
            const MallocPointer<void> iterator(rawIterator);
            while (true) {
                char* rawKey = nullptr;
                plist_t member = nullptr;
                plist_dict_next_item(node, iterator.get(), &rawKey, &member);
                const MallocPointer<char> key(rawKey);
                // The iterator signals its end with a null key or member. Each key is a separate
                // allocation, freed at the end of its round.
                if (!key || !member) break;
                const std::string name(key.get());
                if (!isValidUtf8(name)) return fail(corruptedDataError(codingPath, "key not valid UTF-8"));
                auto value = valueOfPlist(member, keyPath(codingPath, name));
                if (!value) return fail(value.error());
                // Entries are appended in the order the iterator gives them, which is how key
                // order survives a round trip.
                dictionary.push_back({name, *std::move(value)});
            }
            return CodingValue::dictionary(std::move(dictionary));
        }
        default:
            // UID nodes end up here.
            return fail(corruptedDataError(codingPath, "unsupported property-list value"));
    }
}

}  // namespace

Result<Bytes> encodeBinaryPropertyList(const CodingValue& value) {
    auto root = plistOf(value, "");
    if (!root) return fail(root.error());
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root->get(), &raw, &length);
    const MallocPointer<char> encoded(raw);
    if (!encoded || length == 0) return fail(unencodableError("", "the property list could not be written"));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(encoded.get());
    // The bytes are copied because the library's buffer is freed on return.
    return Bytes(bytes, bytes + length);
}

Result<CodingValue> decodeBinaryPropertyList(ByteView bytes) {
    // The parser takes a 32-bit length, and the cast below would shorten a larger one: 4294967297
    // would become 1.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return fail(corruptedDataError("", "the property list is too large"));
    }
    if (auto checked = checkPropertyListGraph(bytes); !checked) return fail(checked.error());
    plist_t raw = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
    // Owns the whole parsed tree. The returned value holds copies, so the tree can be freed on
    // return.
    const PlistNode root(raw);
    if (!root) return fail(notAPropertyListError());
    return valueOfPlist(root.get(), "");
}

}  // namespace corvale
