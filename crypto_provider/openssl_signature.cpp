// Signing and verification with SHA-256 over libcrypto, and PEM key reading from memory.
#include "crypto_provider/openssl_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>

#include "crypto_provider/openssl_digest.h"
#include "crypto_provider/openssl_util.h"

namespace crypto_provider::openssl_impl {

namespace {

// Pass-phrase callback that refuses: without it OpenSSL would prompt on the controlling
// terminal for an encrypted key, blocking a service or taking stray input.
int NoPassphrase(char*, int, int, void*) {
    // A negative length makes the PEM read fail, so ReadPemKey gets a null key and throws its read
    // error.
    return -1;
}

using PemReader = EVP_PKEY* (*)(BIO*, EVP_PKEY**, pem_password_cb*, void*);

// Returns a key that the caller owns and must free; both constructors hand it straight to key_.
// Text that cannot be read as a key throws std::invalid_argument, while a failure to make the BIO
// throws std::runtime_error.
EVP_PKEY* ReadPemKey(std::vector<char> const& text, PemReader read, const char* readError) {
    // The upper bound protects the cast to int below. A negative length would tell BIO_new_mem_buf
    // to look for a terminating zero, which the vector need not have.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        ThrowOpenSslError<std::invalid_argument>(readError);
    }
    // The BIO reads the vector's memory in place without copying it, so text must stay unchanged
    // until the read is done.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  BIO_free);
    if (!bio) {
        ThrowOpenSslError("BIO_new_mem_buf() error");
    }
    EVP_PKEY* key = read(bio.get(), nullptr, NoPassphrase, nullptr);
    if (key == nullptr) {
        ThrowOpenSslError<std::invalid_argument>(readError);
    }
    return key;
}

// A null pointer becomes an empty vector whatever the size, and ReadPemKey then rejects it as
// unreadable.
std::vector<char> CopyBytes(char const* data, unsigned long size) {
    return data == nullptr ? std::vector<char>() : std::vector<char>(data, data + size);
}

}  // namespace

void EvpPkeyDeleter::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

// The format is checked before any parsing. If either step throws, the object is never
// constructed, so an existing PublicKey always holds a key.
PublicKey::PublicKey(std::vector<char> const& text, DataFormat format) {
    if (format != DataFormat::PEM) {
        throw std::invalid_argument("Unsupported public key format");
    }
    key_.reset(ReadPemKey(text, PEM_read_bio_PUBKEY, "Read public key error"));
}

PrivateKey::PrivateKey(std::vector<char> const& text, DataFormat format) {
    if (format != DataFormat::PEM) {
        throw std::invalid_argument("Unsupported private key format");
    }
    key_.reset(ReadPemKey(text, PEM_read_bio_PrivateKey, "Read private key error"));
}

// Hashes the data with SHA-256 and signs the hash in one pass over a fresh context. Every OpenSSL
// failure throws, so a returned signature is complete.
std::vector<char> Signature::Sign(char const* data, unsigned long size,
                                  crypto_provider::PrivateKey const& key) const {
    auto ctx = CreateEvpMdCtx();
    if (EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        ThrowOpenSslError("EVP_DigestInit_ex() error");
    }
    // The abstract key gives no access to the OpenSSL key, so only this namespace's PrivateKey
    // works; another implementation of the interface throws std::bad_cast.
    const auto& privateKey = dynamic_cast<PrivateKey const&>(key);
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, privateKey.GetEvpPkey()) != 1) {
        ThrowOpenSslError("EVP_DigestSignInit() error");
    }
    if (EVP_DigestSignUpdate(ctx.get(), data, size) != 1) {
        ThrowOpenSslError("EVP_DigestSignUpdate() error");
    }
    // The final call is made twice: with a null buffer it only reports a length, and then it
    // signs. For a P-256 key the first may report 72 and the second 70 or 71; for a 2048-bit RSA
    // key both give 256.
    std::size_t length = 0;
    if (EVP_DigestSignFinal(ctx.get(), nullptr, &length) != 1) {
        ThrowOpenSslError("EVP_DigestSignFinal() error");
    }
    std::vector<char> signature(length);
    if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length) != 1) {
        ThrowOpenSslError("EVP_DigestSignFinal() error");
    }
    // The first call gives the largest possible length; ECDSA signatures are often shorter, and a
    // signature padded with zero bytes would not verify anywhere else.
    signature.resize(length);
    return signature;
}

// Setup errors throw, while a signature that does not match returns false, so callers must handle
// both outcomes.
bool Signature::Verify(char const* signature, unsigned long signatureSize, char const* data,
                       unsigned long size, crypto_provider::PublicKey const& key) const {
    auto ctx = CreateEvpMdCtx();
    const auto& publicKey = dynamic_cast<PublicKey const&>(key);
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, publicKey.GetEvpPkey()) != 1) {
        ThrowOpenSslError("EVP_DigestVerifyInit() error");
    }
    if (EVP_DigestVerifyUpdate(ctx.get(), data, size) != 1) {
        ThrowOpenSslError("EVP_DigestVerifyUpdate() error");
    }
    // Tested after the key and data steps, so an unsuitable key still throws even when the
    // signature is empty.
    if (signature == nullptr || signatureSize == 0) {
        return false;
    }
    // The result is 1 for a match, 0 for a mismatch and can be negative for other errors, such as
    // a malformed signature. It must be compared with 1, because a negative value converted to
    // bool would be true.
    const int result =
        EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature), signatureSize);
    // A rejected signature can leave entries in the error queue, and since no exception is thrown
    // here they have to be cleared by hand.
    ERR_clear_error();
    return result == 1;
}

std::shared_ptr<crypto_provider::Signature> SignatureFactory::CreateSignature() const {
    return std::make_shared<Signature>();
}

std::shared_ptr<crypto_provider::PublicKey> SignatureFactory::CreatePublicKey(char const* data,
                                                                              unsigned long size,
                                                                              DataFormat format) const {
    return std::make_shared<PublicKey>(CopyBytes(data, size), format);
}

std::shared_ptr<crypto_provider::PrivateKey> SignatureFactory::CreatePrivateKey(char const* data,
                                                                                unsigned long size,
                                                                                DataFormat format) const {
    std::vector<char> text = CopyBytes(data, size);
    // Wipes this function's copy of the PEM text whether the key parses or throws. It must be
    // declared after text so that it runs before the vector frees its memory; the caller's own
    // buffer is left as it is.
    WipeOnExit wipe(text);
    // Passed as an lvalue on purpose: moving text away would leave the guard with nothing to wipe.
    return std::make_shared<PrivateKey>(text, format);
}

}  // namespace crypto_provider::openssl_impl
