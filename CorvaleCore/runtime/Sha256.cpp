#include "CorvaleCore/runtime/Sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>

namespace corvale {

namespace {
// OpenSSL keeps state for the thread that initialises it which that thread's exit does not free;
// initialising it while the library loads puts that state on the main thread, where OpenSSL's own
// clean-up at exit frees it, instead of on whichever worker thread hashes first.
[[maybe_unused]] const bool openSslInitialised = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

/// The algorithm, looked up once: naming it anew for every digest takes a lock in OpenSSL, which
/// costs as much as hashing a small payload.
const EVP_MD* sha256Algorithm() {
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // Without it OpenSSL lost its default provider; a digest computed without it would be wrong.
    if (algorithm == nullptr) std::abort();
    return algorithm;
}
}  // namespace

struct Sha256::Context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();

    Context() { start(); }
    ~Context() { EVP_MD_CTX_free(context); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    void start() {
        // Failing here means OpenSSL cannot allocate.
        if (context == nullptr || EVP_DigestInit_ex(context, sha256Algorithm(), nullptr) != 1) std::abort();
    }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(ByteView bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(context_->context, bytes.data(), bytes.size()) != 1) std::abort();
}

Sha256::Digest Sha256::finish() {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->context, digest.data(), &length) != 1 || length != digest.size()) {
        std::abort();
    }
    context_->start();
    return digest;
}

Sha256::Digest Sha256::digest(ByteView bytes) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256Algorithm(), nullptr) != 1 ||
        length != digest.size()) {
        std::abort();
    }
    return digest;
}

std::string Sha256::hexDigest(ByteView bytes) {
    const Digest value = digest(bytes);
    return lowerHex(value);
}

}  // namespace corvale
