// Thin owning wrappers over one nanomsg socket and one received message. Failures of the library
// are thrown as nn::exception, which carries the library's error number; only the "try again"
// outcome of a send or receive (EAGAIN) comes back as -1, so callers can treat it on its own. A
// signal that lands during a send or receive does not end it.
#pragma once

#include <nanomsg/nn.h>

#include <cerrno>
#include <chrono>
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
        const int n = retryInterrupted(NN_SNDTIMEO, [&] { return nn_send(s_, buffer, length, flags); });
        if (n < 0 && nn_errno() != EAGAIN) {
            throw exception();
        }
        return n;
    }

    // Bytes received, or -1 when the library asks to try again. With NN_MSG as the length,
    // `buffer` points to a void* that receives a message to release with nn_freemsg.
    int recv(void* buffer, std::size_t length, int flags) {
        const int n = retryInterrupted(NN_RCVTIMEO, [&] { return nn_recv(s_, buffer, length, flags); });
        if (n < 0 && nn_errno() != EAGAIN) {
            throw exception();
        }
        return n;
    }

    int fd() const noexcept { return s_; }

private:
    // Makes one send or receive (`call`) whole again when a signal cuts its wait short (EINTR):
    // the call is repeated with what is left of the time-out in `timeoutOption` (NN_SNDTIMEO or
    // NN_RCVTIMEO), which is set back afterwards. A process gets signals it did not ask for (a
    // child's end, a timer), and a reply that comes after the interruption belongs to this
    // exchange. Running out of time gives ETIMEDOUT, as an uninterrupted wait would.
    template <typename Call>
    int retryInterrupted(int timeoutOption, Call call) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        int n = call();
        if (n >= 0 || nn_errno() != EINTR) {
            return n;
        }
        int timeoutMs = -1;
        std::size_t size = sizeof timeoutMs;
        if (nn_getsockopt(s_, NN_SOL_SOCKET, timeoutOption, &timeoutMs, &size) < 0) {
            timeoutMs = -1;
        }
        bool shortened = false;
        while (n < 0 && nn_errno() == EINTR) {
            if (timeoutMs >= 0) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    start + std::chrono::milliseconds(timeoutMs) - Clock::now());
                if (left.count() <= 0) {
                    errno = ETIMEDOUT;
                    break;
                }
                const int leftMs = static_cast<int>(left.count());
                nn_setsockopt(s_, NN_SOL_SOCKET, timeoutOption, &leftMs, sizeof leftMs);
                shortened = true;
            }
            n = call();
        }
        if (shortened) {
            const int err = errno;
            nn_setsockopt(s_, NN_SOL_SOCKET, timeoutOption, &timeoutMs, sizeof timeoutMs);
            errno = err;
        }
        return n;
    }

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
