// Thin owning wrappers over one nanomsg socket and one received message. Failures of the library
// are thrown as nn::exception, which carries the library's error number; only the "try again"
// outcome of a send or receive (EAGAIN) comes back as -1, so callers can treat it on its own. A
// signal that lands during a send or receive does not end it.
#pragma once

#include <nanomsg/nn.h>

#include "DeviceService/ipc/nn_retry.h"

#include <cerrno>
#include <cstddef>
#include <exception>

namespace nn {

class exception : public std::exception {
public:
    exception() : err_(nn_errno()) {}
    explicit exception(int err) : err_(err) {}

    const char* what() const noexcept override { return nn_strerror(err_); }
    int num() const noexcept { return err_; }

private:
    int err_;
};

class socket {
public:
    socket(int domain, int protocol) : s_(nn_socket(domain, protocol)) {
        if (s_ < 0) {
            throw exception();
        }
    }
    ~socket() { nn_close(s_); }
    socket(const socket&) = delete;
    socket& operator=(const socket&) = delete;

    void setsockopt(int level, int option, const void* value, std::size_t length) {
        if (nn_setsockopt(s_, level, option, value, length) < 0) {
            throw exception();
        }
    }

    // The endpoint id, for shutdown.
    int bind(const char* address) {
        const int id = nn_bind(s_, address);
        if (id < 0) {
            throw exception();
        }
        return id;
    }

    int connect(const char* address) {
        const int id = nn_connect(s_, address);
        if (id < 0) {
            throw exception();
        }
        return id;
    }

    void shutdown(int endpoint) {
        if (nn_shutdown(s_, endpoint) < 0) {
            throw exception();
        }
    }

    // Bytes sent, or -1 when the library asks to try again.
    int send(const void* buffer, std::size_t length, int flags) {
        const int n = retryInterrupted(s_, NN_SNDTIMEO, [&] { return nn_send(s_, buffer, length, flags); });
        if (n < 0 && nn_errno() != EAGAIN) {
            throw exception();
        }
        return n;
    }

    // Bytes received, or -1 when the library asks to try again. With NN_MSG as the length,
    // `buffer` points to a void* that receives a message to release with nn_freemsg.
    int recv(void* buffer, std::size_t length, int flags) {
        const int n = retryInterrupted(s_, NN_RCVTIMEO, [&] { return nn_recv(s_, buffer, length, flags); });
        if (n < 0 && nn_errno() != EAGAIN) {
            throw exception();
        }
        return n;
    }

    int fd() const noexcept { return s_; }

private:
    int s_;
};

// A message that nanomsg allocated for a receive with NN_MSG: pass slot() as the buffer; the
// message is freed with the object.
class message {
public:
    message() = default;
    ~message() {
        if (data_ != nullptr) {
            nn_freemsg(data_);
        }
    }
    message(const message&) = delete;
    message& operator=(const message&) = delete;

    void* slot() noexcept { return &data_; }
    const char* bytes() const noexcept { return static_cast<const char*>(data_); }

private:
    void* data_ = nullptr;
};

}  // namespace nn
