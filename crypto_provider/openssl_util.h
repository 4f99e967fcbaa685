// Small helpers shared by the OpenSSL implementations: throwing with the thread's OpenSSL error
// queue emptied (so no stale entries reach the next OpenSSL user on the thread), and wiping a
// staging buffer of secret bytes on every path out of a scope.
#pragma once

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <stdexcept>

namespace crypto_provider::openssl_impl {

template <class Exception = std::runtime_error>
[[noreturn]] inline void ThrowOpenSslError(const char* message) {
    ERR_clear_error();
    throw Exception(message);
}

template <class Buffer>
class WipeOnExit {
public:
    explicit WipeOnExit(Buffer& buffer) : buffer_(buffer) {}
    ~WipeOnExit() { OPENSSL_cleanse(buffer_.data(), buffer_.size()); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Buffer& buffer_;
};

}  // namespace crypto_provider::openssl_impl
