// MD5, SHA-1, SHA-256 and SHA-512 over libcrypto, and the digest context shared with the
// signature code.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <vector>

#include "crypto_provider/digest.h"

namespace crypto_provider::openssl_impl {

// A new digest context freed with EVP_MD_CTX_free; throws std::runtime_error when OpenSSL
// gives none.
std::shared_ptr<EVP_MD_CTX> CreateEvpMdCtx();

class Digest : public crypto_provider::Digest {
public:
    explicit Digest(DigestAlg alg) : alg_(alg) {}

    std::vector<unsigned char> GetHash(common::type::span<unsigned char const> data) const override;

private:
    DigestAlg alg_;
};

}  // namespace crypto_provider::openssl_impl
