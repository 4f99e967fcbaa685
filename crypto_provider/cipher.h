// Symmetric encryption interfaces of the crypto provider: the cipher, its key and IV objects and
// the factory that makes them. Implementations live in crypto_provider::openssl_impl.
#pragma once

#include <memory>
#include <vector>

namespace crypto_provider {

enum class CipherAlg : int {
    AES_128_CBC = 0,  // 16-byte key, 16-byte IV, 16-byte block, PKCS#7 padding
};

class CipherKey {
public:
    virtual ~CipherKey() = default;
    virtual unsigned long GetSize() const = 0;
    virtual const unsigned char* GetData() const = 0;
};

class CipherIv {
public:
    virtual ~CipherIv() = default;
    virtual unsigned long GetSize() const = 0;
    virtual const unsigned char* GetData() const = 0;
};

class Cipher {
public:
    virtual ~Cipher() = default;
    virtual int GetKeySize() const = 0;
    virtual int GetIvSize() const = 0;
    virtual std::vector<char> Encrypt(char const* data, unsigned long size, CipherKey const& key,
                                      CipherIv const& iv) const = 0;
    virtual std::vector<char> Decrypt(char const* data, unsigned long size, CipherKey const& key,
                                      CipherIv const& iv) const = 0;
};

class CipherFactory {
public:
    virtual ~CipherFactory() = default;
    virtual std::shared_ptr<Cipher> CreateCipher() const = 0;
    virtual std::shared_ptr<CipherKey> CreateKey(char const* data, unsigned long size) const = 0;
    virtual std::shared_ptr<CipherIv> CreateIv(char const* data, unsigned long size) const = 0;
    virtual std::shared_ptr<CipherKey> GenerateKey() const = 0;
    virtual std::shared_ptr<CipherIv> GenerateIv() const = 0;
};

}  // namespace crypto_provider
