// AES-128-CBC encryption and decryption, key and IV creation and random generation over
// libcrypto. Each operation makes and frees its own cipher context.
#include "crypto_provider/openssl_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "crypto_provider/openssl_util.h"

namespace crypto_provider::openssl_impl {

namespace {

// OpenSSL takes data lengths as int; larger inputs are handed over in pieces of this size.
constexpr unsigned long kMaxUpdate = 1ul << 30;

// Each size and operation in this file is looked up through here, so a new algorithm needs a
// branch here before anything else can work with it. The returned object is a static one owned by
// OpenSSL and must not be freed.
const EVP_CIPHER* GetEvpCipher(CipherAlg alg) {
    if (alg == CipherAlg::AES_128_CBC) {
        return EVP_aes_128_cbc();
    }
    throw std::invalid_argument("GetEvpCipher() unknown algorithm");
}

// Lets unique_ptr free the context when Run leaves by an exception as well as by return; freeing
// also clears the key schedule held inside the context.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The OpenSSL calls and error texts of one direction.
struct Direction {
    // The three calls must come from the same direction and are used in the order init, update,
    // final on one context.
    int (*init)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char*, const unsigned char*);
    int (*update)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);
    int (*final)(EVP_CIPHER_CTX*, unsigned char*, int*);
    const char* initError;
    const char* updateError;
    const char* finalError;
};

constexpr Direction kEncrypt{EVP_EncryptInit_ex,          EVP_EncryptUpdate,
                             EVP_EncryptFinal_ex,         "EVP_EncryptInit_ex() error",
                             "EVP_EncryptUpdate() error", "EVP_EncryptFinal() error"};
constexpr Direction kDecrypt{EVP_DecryptInit_ex,          EVP_DecryptUpdate,
                             EVP_DecryptFinal_ex,         "EVP_DecryptInit() error",
                             "EVP_DecryptUpdate() error", "EVP_DecryptFinal() error"};

// Shared body of Encrypt and Decrypt: checks the key and IV sizes, then streams the data through
// one fresh context. Wrong sizes throw std::invalid_argument, and OpenSSL failures throw
// std::runtime_error through ThrowOpenSslError.
std::vector<char> Run(const Direction& direction, CipherAlg alg, char const* data, unsigned long size,
                      crypto_provider::CipherKey const& key, crypto_provider::CipherIv const& iv) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        ThrowOpenSslError("EVP_CIPHER_CTX_new() error");
    }
    const EVP_CIPHER* cipher = GetEvpCipher(alg);
    // OpenSSL reads exactly the cipher's key and IV lengths from these pointers.
    if (key.GetSize() != static_cast<unsigned long>(EVP_CIPHER_get_key_length(cipher))) {
        throw std::invalid_argument("Cipher invalid key size");
    }
    if (iv.GetSize() != static_cast<unsigned long>(EVP_CIPHER_get_iv_length(cipher))) {
        throw std::invalid_argument("Cipher invalid iv size");
    }
    // The null argument selects the default implementation instead of an engine. Padding stays at
    // OpenSSL's default, which is on, and the buffer size below counts on that.
    if (direction.init(ctx.get(), cipher, nullptr, key.GetData(), iv.GetData()) != 1) {
        ThrowOpenSslError(direction.initError);
    }

    // Room for the data and one whole padding block.
    const unsigned long block = static_cast<unsigned long>(EVP_CIPHER_get_block_size(cipher));
    // Rounds down to whole blocks and adds one, because PKCS#7 always adds 1 to 16 bytes. With
    // 16-byte blocks, size 0 gives 16, size 16 gives 32 and size 20 gives 32.
    std::vector<char> out(block * (size / block + 1));
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    const auto* from = reinterpret_cast<const unsigned char*>(data);
    // Counted apart from the bytes consumed, since update can write fewer bytes than it reads: it
    // holds back an incomplete block and, when decrypting, also the last full one.
    unsigned long produced = 0;
    // Empty input skips the loop. Encryption then yields a single block of padding from the final
    // call, while decryption fails there because it has no block to unpad.
    for (unsigned long done = 0; done < size;) {
        // The cap of 2^30 keeps the cast to int below from overflowing.
        const unsigned long piece = std::min(size - done, kMaxUpdate);
        int length = 0;
        if (direction.update(ctx.get(), to + produced, &length, from + done, static_cast<int>(piece)) != 1) {
            ThrowOpenSslError(direction.updateError);
        }
        produced += static_cast<unsigned long>(length);
        done += piece;
    }
    int length = 0;
    // Encryption writes the padded last block here. Decryption checks and strips the padding, so a
    // wrong key or damaged ciphertext often fails at this call, but not in every case, as the
    // padding can look valid by chance.
    if (direction.final(ctx.get(), to + produced, &length) != 1) {
        ThrowOpenSslError(direction.finalError);
    }
    // Cuts the buffer to the bytes really written. Decrypting 32 bytes that hold 20 bytes of text
    // starts with a 48-byte buffer; update writes 16, final writes 4, and 20 remain.
    out.resize(produced + static_cast<unsigned long>(length));
    return out;
}

// A key or IV copied from the caller's bytes, which must be exactly as long as the cipher needs.
template <class Secret>
std::shared_ptr<Secret> MakeSecret(char const* data, unsigned long size, int expected,
                                   const char* sizeError) {
    // The null test comes first because SecretBytes would turn a null pointer into an empty object
    // instead of failing.
    if (data == nullptr || size != static_cast<unsigned long>(expected)) {
        throw std::invalid_argument(sizeError);
    }
    return std::make_shared<Secret>(data, size);
}

// A key or IV of `size` random bytes; the staging buffer is wiped on every path.
template <class Secret>
std::shared_ptr<Secret> MakeRandomSecret(int size) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    // Declared after the buffer, so it is destroyed first and wipes memory that is still
    // allocated. Swapping the two lines would break that.
    WipeOnExit wipe(bytes);
    // Any result other than 1 means the bytes are not usable as random data, so no key or IV is
    // made from them.
    if (RAND_bytes(bytes.data(), size) != 1) {
        ThrowOpenSslError("RAND_bytes() error");
    }
    // SecretBytes makes its own copy, which it wipes itself; the staging copy is wiped on return.
    return std::make_shared<Secret>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

int Cipher::GetKeySize() const {
    return EVP_CIPHER_get_key_length(GetEvpCipher(alg_));
}

int Cipher::GetIvSize() const {
    return EVP_CIPHER_get_iv_length(GetEvpCipher(alg_));
}

std::vector<char> Cipher::Encrypt(char const* data, unsigned long size, crypto_provider::CipherKey const& key,
                                  crypto_provider::CipherIv const& iv) const {
    return Run(kEncrypt, alg_, data, size, key, iv);
}

std::vector<char> Cipher::Decrypt(char const* data, unsigned long size, crypto_provider::CipherKey const& key,
                                  crypto_provider::CipherIv const& iv) const {
    return Run(kDecrypt, alg_, data, size, key, iv);
}

// The cipher gets the factory's algorithm, so keys and IVs made by the same factory have the
// lengths it expects.
std::shared_ptr<crypto_provider::Cipher> CipherFactory::CreateCipher() const {
    return std::make_shared<Cipher>(alg_);
}

std::shared_ptr<crypto_provider::CipherKey> CipherFactory::CreateKey(char const* data,
                                                                     unsigned long size) const {
    const EVP_CIPHER* cipher = GetEvpCipher(alg_);
    return MakeSecret<CipherKey>(data, size, EVP_CIPHER_get_key_length(cipher),
                                 "CipherFactory::CreateKey() invalid key size");
}

std::shared_ptr<crypto_provider::CipherIv> CipherFactory::CreateIv(char const* data,
                                                                   unsigned long size) const {
    const EVP_CIPHER* cipher = GetEvpCipher(alg_);
    return MakeSecret<CipherIv>(data, size, EVP_CIPHER_get_iv_length(cipher),
                                "CipherFactory::CreateIv() invalid iv size");
}

std::shared_ptr<crypto_provider::CipherKey> CipherFactory::GenerateKey() const {
    return MakeRandomSecret<CipherKey>(EVP_CIPHER_get_key_length(GetEvpCipher(alg_)));
}

std::shared_ptr<crypto_provider::CipherIv> CipherFactory::GenerateIv() const {
    return MakeRandomSecret<CipherIv>(EVP_CIPHER_get_iv_length(GetEvpCipher(alg_)));
}

}  // namespace crypto_provider::openssl_impl
