#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Hex.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace corvale {

/// Incremental SHA-256 (FIPS 180-4) for payload and file digests. Not thread-safe: one owner at a time.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    /// Adds bytes to the message.
    void update(ByteView bytes);

    /// The digest of everything added so far; the object then starts a new, empty message.
    [[nodiscard]] Digest finish();

    /// The digest of `bytes` in one step.
    [[nodiscard]] static Digest digest(ByteView bytes);

    /// The digest of `bytes` as 64 lower-case hexadecimal digits.
    [[nodiscard]] static std::string hexDigest(ByteView bytes);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace corvale
