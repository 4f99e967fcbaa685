// SHA-256 signatures over libcrypto with keys read from PEM text: PKCS#1 v1.5 for RSA keys and
// DER-encoded ECDSA for EC keys, each key type's default scheme.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <vector>

#include "crypto_provider/signature.h"

namespace crypto_provider::openssl_impl {

struct EvpPkeyDeleter {
    void operator()(EVP_PKEY* key) const;
};

// An owned OpenSSL key behind a key interface; the signature code reads it with GetEvpPkey().
template <class Interface>
class EvpKey : public Interface {
public:
    EVP_PKEY* GetEvpPkey() const { return key_.get(); }

protected:
    std::unique_ptr<EVP_PKEY, EvpPkeyDeleter> key_;
};

// A public key read from a PEM SubjectPublicKeyInfo block.
class PublicKey : public EvpKey<crypto_provider::PublicKey> {
public:
    PublicKey(std::vector<char> const& text, DataFormat format);
};

// A private key in any unencrypted PEM form OpenSSL reads. Encrypted keys are refused: no
// pass-phrase is ever asked for.
class PrivateKey : public EvpKey<crypto_provider::PrivateKey> {
public:
    PrivateKey(std::vector<char> const& text, DataFormat format);
};

class Signature : public crypto_provider::Signature {
public:
    std::vector<char> Sign(char const* data, unsigned long size,
                           crypto_provider::PrivateKey const& key) const override;
    bool Verify(char const* signature, unsigned long signatureSize, char const* data, unsigned long size,
                crypto_provider::PublicKey const& key) const override;
};

class SignatureFactory : public crypto_provider::SignatureFactory {
public:
    std::shared_ptr<crypto_provider::Signature> CreateSignature() const override;
    std::shared_ptr<crypto_provider::PublicKey> CreatePublicKey(char const* data, unsigned long size,
                                                                DataFormat format) const override;
    std::shared_ptr<crypto_provider::PrivateKey> CreatePrivateKey(char const* data, unsigned long size,
                                                                  DataFormat format) const override;
};

}  // namespace crypto_provider::openssl_impl
