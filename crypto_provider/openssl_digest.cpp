// Message digests over libcrypto. Failures of any kind give an empty result, which callers test.
#include "crypto_provider/openssl_digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace crypto_provider::openssl_impl {

namespace {

// The switch has no default, so a value outside the enumeration, made by a cast, falls through to
// the null return that GetHash tests.
const EVP_MD* GetEvpMd(DigestAlg alg) {
    switch (alg) {
        case DigestAlg::MD5:
            return EVP_md5();
        case DigestAlg::SHA1:
            return EVP_sha1();
        case DigestAlg::SHA256:
            return EVP_sha256();
        case DigestAlg::SHA512:
            return EVP_sha512();
    }
    return nullptr;
}

}  // namespace

// Unlike GetHash, this throws when no context can be made. The shared_ptr carries the matching
// free function as its deleter.
std::shared_ptr<EVP_MD_CTX> CreateEvpMdCtx() {
    std::shared_ptr<EVP_MD_CTX> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx) {
        throw std::runtime_error("EVP_MD_CTX_create() error");
    }
    return ctx;
}

std::vector<unsigned char> Digest::GetHash(common::type::span<unsigned char const> data) const {
    std::vector<unsigned char> hash;
    const EVP_MD* md = GetEvpMd(alg_);
    if (md == nullptr || data.empty()) {
        return hash;
    }
    // Made directly and not through CreateEvpMdCtx, whose exception would break the rule that
    // failures come back as an empty result.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx) {
        return hash;
    }
    // Large enough for any digest OpenSSL offers; length receives the real size, such as 32 for
    // SHA-256.
    unsigned char buffer[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), buffer, &length) != 1) {
        // The failure is reported only by the empty result, so its queue entries are dropped here
        // and cannot be mistaken for a later call's error.
        ERR_clear_error();
        return hash;
    }
    hash.assign(buffer, buffer + length);
    return hash;
}

}  // namespace crypto_provider::openssl_impl
