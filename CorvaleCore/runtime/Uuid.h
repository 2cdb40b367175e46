#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// A 128-bit universally unique identifier. Its text form is the canonical upper-case
/// 8-4-4-4-12 hexadecimal form, the form every identifier takes in records, folders and messages.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    /// A new random (version 4, RFC 4122 variant) identifier from the kernel's random source.
    [[nodiscard]] static Uuid random();

    /// The identifier written in `text` in the 8-4-4-4-12 form, hexadecimal digits of either case;
    /// nothing for any other text.
    [[nodiscard]] static std::optional<Uuid> parse(std::string_view text);

    /// The canonical upper-case text form.
    [[nodiscard]] std::string string() const;

    auto operator<=>(const Uuid&) const = default;
    bool operator==(const Uuid&) const = default;
};

}  // namespace corvale

/// Hashes the identifier's bytes, for unordered containers keyed by identifiers.
template <>
struct std::hash<corvale::Uuid> {
    std::size_t operator()(const corvale::Uuid& uuid) const noexcept {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::memcpy(&high, uuid.bytes.data(), sizeof high);
        std::memcpy(&low, uuid.bytes.data() + sizeof high, sizeof low);
        return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
    }
};
