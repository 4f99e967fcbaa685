// AES-128-CBC over OpenSSL's libcrypto: the cipher, its factory, and key and IV objects that
// wipe their bytes when the last owner lets them go.
#pragma once

#include <openssl/crypto.h>

#include <memory>
#include <vector>

#include "crypto_provider/cipher.h"

namespace crypto_provider::openssl_impl {

// Owned secret bytes behind a key or IV interface, overwritten with OPENSSL_cleanse before the
// memory is released.
template <class Interface>
class SecretBytes : public Interface {
public:
    // Copies the bytes, so the caller may release or wipe its own buffer afterwards. A null
    // pointer or zero size gives an empty object, whose size of 0 Run later rejects.
    SecretBytes(char const* data, unsigned long size) {
        if (data != nullptr && size > 0) {
            const auto* first = reinterpret_cast<const unsigned char*>(data);
            bytes_.assign(first, first + size);
        }
    }
    // The body runs before bytes_ is destroyed, so the memory is still owned here. OPENSSL_cleanse
    // is used because a compiler may drop a plain memset on memory that is about to be freed.
    ~SecretBytes() override {
        if (!bytes_.empty()) {
            OPENSSL_cleanse(bytes_.data(), bytes_.size());
        }
    }
    // Deleting the copy operations also leaves the class without moves, so the bytes stay in one
    // object that is shared by pointer.
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned long GetSize() const override { return static_cast<unsigned long>(bytes_.size()); }
    // The pointer is valid only while this object lives, and the bytes have no terminator: read
    // exactly GetSize() of them.
    const unsigned char* GetData() const override { return bytes_.data(); }

private:
    // Filled once in the constructor and never resized. Growing it later could reallocate and
    // leave an unwiped copy in freed memory.
    std::vector<unsigned char> bytes_;
};

// A separate type from CipherIv, so the two cannot be swapped by mistake in a call even though
// they store bytes alike.
class CipherKey : public SecretBytes<crypto_provider::CipherKey> {
public:
    using SecretBytes::SecretBytes;
};

class CipherIv : public SecretBytes<crypto_provider::CipherIv> {
public:
    using SecretBytes::SecretBytes;
};

// Holds nothing but the algorithm. Each call builds its own context, so no state carries over from
// one Encrypt or Decrypt to the next.
class Cipher : public crypto_provider::Cipher {
public:
    explicit Cipher(CipherAlg alg) : alg_(alg) {}

    int GetKeySize() const override;
    int GetIvSize() const override;
    std::vector<char> Encrypt(char const* data, unsigned long size, crypto_provider::CipherKey const& key,
                              crypto_provider::CipherIv const& iv) const override;
    std::vector<char> Decrypt(char const* data, unsigned long size, crypto_provider::CipherKey const& key,
                              crypto_provider::CipherIv const& iv) const override;

private:
    CipherAlg alg_;
};

class CipherFactory : public crypto_provider::CipherFactory {
public:
    // The value is not checked here; an unknown algorithm throws std::invalid_argument when a key,
    // IV or size is first asked for.
    explicit CipherFactory(CipherAlg alg) : alg_(alg) {}

    std::shared_ptr<crypto_provider::Cipher> CreateCipher() const override;
    std::shared_ptr<crypto_provider::CipherKey> CreateKey(char const* data,
                                                          unsigned long size) const override;
    std::shared_ptr<crypto_provider::CipherIv> CreateIv(char const* data, unsigned long size) const override;
    std::shared_ptr<crypto_provider::CipherKey> GenerateKey() const override;
    std::shared_ptr<crypto_provider::CipherIv> GenerateIv() const override;

private:
    CipherAlg alg_;
};

}  // namespace crypto_provider::openssl_impl
