#pragma once

#include "CorvaleCore/runtime/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace corvale::fuzz {

/// Ends the run as a finding when an invariant of a decoder does not hold: libFuzzer reports the abort
/// and keeps the input that caused it.
inline void require(bool holds, const char* invariant) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

/// The fuzzer's input as bytes and as text.
inline ByteView inputBytes(const std::uint8_t* data, std::size_t size) { return ByteView(data, size); }
inline std::string_view inputText(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace corvale::fuzz
