// String encryption with a held key and IV; exceptions of the cipher pass to the caller.
#include "crypto_provider/data_encoder.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace crypto_provider {

namespace {

// The range constructor copies the whole vector, so zero bytes inside ciphertext survive and do
// not cut the string short.
std::string ToString(const std::vector<char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// A null key or IV is accepted here and reported only by Encode or Decode, which throw
// std::invalid_argument before touching the cipher.
DataEncoder::DataEncoder(CipherFactory& factory, std::shared_ptr<CipherKey> key, std::shared_ptr<CipherIv> iv)
    : key_(std::move(key)), iv_(std::move(iv)), cipher_(factory.CreateCipher()) {}

DataEncoder::DataEncoder(CipherFactory& factory)
    : key_(factory.GenerateKey()), iv_(factory.GenerateIv()), cipher_(factory.CreateCipher()) {}

std::string DataEncoder::Encode(std::string const& data) const {
    if (!key_ || !iv_) {
        throw std::invalid_argument("DataEncoder key and iv must be set");
    }
    // The output is raw binary, longer than the input because of the padding: 20 bytes of text
    // become 32.
    return ToString(cipher_->Encrypt(data.data(), data.size(), *key_, *iv_));
}

std::string DataEncoder::Decode(std::string const& data) const {
    if (!key_ || !iv_) {
        throw std::invalid_argument("DataEncoder key and iv must be set");
    }
    return ToString(cipher_->Decrypt(data.data(), data.size(), *key_, *iv_));
}

}  // namespace crypto_provider
