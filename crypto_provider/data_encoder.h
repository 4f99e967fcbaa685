// Encrypts and decrypts strings with one cipher, key and IV taken from a cipher factory.
// The result is plain AES-CBC with PKCS#7 padding and no authentication: do not use it for data
// that crosses a trust boundary without a MAC over the ciphertext.
#pragma once

#include <memory>
#include <string>

#include "crypto_provider/cipher.h"

namespace crypto_provider {

class DataEncoder {
public:
    DataEncoder(CipherFactory& factory, std::shared_ptr<CipherKey> key, std::shared_ptr<CipherIv> iv);
    // Uses a freshly generated random key and IV.
    explicit DataEncoder(CipherFactory& factory);

    std::shared_ptr<CipherKey> GetKey() const { return key_; }
    std::shared_ptr<CipherIv> GetIv() const { return iv_; }

    std::string Encode(std::string const& data) const;
    std::string Decode(std::string const& data) const;

private:
    std::shared_ptr<CipherKey> key_;
    std::shared_ptr<CipherIv> iv_;
    std::shared_ptr<Cipher> cipher_;
};

}  // namespace crypto_provider
