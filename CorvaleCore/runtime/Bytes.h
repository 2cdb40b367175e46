#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// An owned byte buffer: clipboard data, payloads, file contents.
using Bytes = std::vector<std::uint8_t>;

/// A read-only view of bytes.
using ByteView = std::span<const std::uint8_t>;

[[nodiscard]] inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

[[nodiscard]] inline ByteView byteViewOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

[[nodiscard]] inline std::string stringOf(ByteView bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace corvale
