/*
 * Checks the digests against published vectors, then checks that hashing in pieces agrees with
 * hashing in one step.
 */
#include "CorvaleCore/runtime/Sha256.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

// FIPS 180-4 examples and the NIST one-million-"a" vector.
TEST(Sha256Test, PublishedVectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [message, digest] : vectors) {
        EXPECT_EQ(Sha256::hexDigest(byteViewOf(message)), digest);
    }
}

TEST(Sha256Test, IncrementalUpdatesMatchOneStepAndFinishStartsOver) {
    const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    Sha256 hash;
    // One byte per update makes the hash carry partial blocks; at 56 bytes, message and padding no
    // longer fit one 64-byte block.
    for (char c : message)
        hash.update(byteViewOf(std::string_view(&c, 1)));
    EXPECT_EQ(hash.finish(), Sha256::digest(byteViewOf(message)));
    // Nothing was added since the first `finish`, so this must be the digest of the empty message.
    EXPECT_EQ(lowerHex(hash.finish()), Sha256::hexDigest({}));
}

}  // namespace
}  // namespace corvale
