// Digital signature interfaces of the crypto provider: SHA-256 signatures made with a private key
// and checked with a public key, both read from PEM text.
#pragma once

#include <memory>
#include <vector>

namespace crypto_provider {

enum class DataFormat : int {
    PEM = 0,
};

class PublicKey {
public:
    virtual ~PublicKey() = default;
};

class PrivateKey {
public:
    virtual ~PrivateKey() = default;
};

class Signature {
public:
    virtual ~Signature() = default;
    virtual std::vector<char> Sign(char const* data, unsigned long size, PrivateKey const& key) const = 0;
    // True only for a valid signature; a wrong or malformed one gives false.
    virtual bool Verify(char const* signature, unsigned long signatureSize, char const* data,
                        unsigned long size, PublicKey const& key) const = 0;
};

class SignatureFactory {
public:
    virtual ~SignatureFactory() = default;
    virtual std::shared_ptr<Signature> CreateSignature() const = 0;
    virtual std::shared_ptr<PublicKey> CreatePublicKey(char const* data, unsigned long size,
                                                       DataFormat format) const = 0;
    virtual std::shared_ptr<PrivateKey> CreatePrivateKey(char const* data, unsigned long size,
                                                         DataFormat format) const = 0;
};

}  // namespace crypto_provider
