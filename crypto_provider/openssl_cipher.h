// AES-128-CBC over OpenSSL's libcrypto: the cipher, its factory, and key and IV objects that
// wipe their bytes when the last owner lets them go.
#pragma once

#include <memory>
#include <vector>

#include "crypto_provider/cipher.h"

namespace crypto_provider::openssl_impl {

// Owned secret bytes, overwritten with OPENSSL_cleanse before the memory is released.
class SecretBytes {
public:
    SecretBytes(char const* data, unsigned long size);
    ~SecretBytes();
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned long size() const { return static_cast<unsigned long>(bytes_.size()); }
    const unsigned char* data() const { return bytes_.data(); }

private:
    std::vector<unsigned char> bytes_;
};

class CipherKey : public crypto_provider::CipherKey {
public:
    CipherKey(char const* data, unsigned long size) : bytes_(data, size) {}
    unsigned long GetSize() const override { return bytes_.size(); }
    const unsigned char* GetData() const override { return bytes_.data(); }

private:
    SecretBytes bytes_;
};

class CipherIv : public crypto_provider::CipherIv {
public:
    CipherIv(char const* data, unsigned long size) : bytes_(data, size) {}
    unsigned long GetSize() const override { return bytes_.size(); }
    const unsigned char* GetData() const override { return bytes_.data(); }

private:
    SecretBytes bytes_;
};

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
