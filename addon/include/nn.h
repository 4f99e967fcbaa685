// The thin owning wrapper over one nanomsg socket that the addon's two IPC sockets hold, its send
// and receive, and the exception every failing nanomsg call is turned into. The addon shares no
// code with the service, so it keeps its own copy of this small layer.
#pragma once

#include <nanomsg/nn.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <exception>

namespace nn {

// Carries the nanomsg error number current when it was made; what() is nanomsg's own text for
// it (the system's text for plain errno values).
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
    ~socket() {
        [[maybe_unused]] const int rc = nn_close(s_);
        assert(rc == 0);
    }
    socket(const socket&) = delete;
    socket& operator=(const socket&) = delete;

    int fd() const noexcept { return s_; }

    // nn_send and nn_recv, made whole again when a signal cuts their wait short: node gets
    // SIGCHLD whenever a child process of the program ends, and the reply that comes after it
    // still belongs to this exchange. The result and nn_errno() are those of nanomsg.
    int send(const void* buffer, std::size_t length, int flags) {
        return retryInterrupted(NN_SNDTIMEO, [&] { return nn_send(s_, buffer, length, flags); });
    }
    int recv(void* buffer, std::size_t length, int flags) {
        return retryInterrupted(NN_RCVTIMEO, [&] { return nn_recv(s_, buffer, length, flags); });
    }

private:
    // Repeats an interrupted (EINTR) call with what is left of the time-out in `timeoutOption`,
    // which is set back afterwards; running out of time gives ETIMEDOUT.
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

}  // namespace nn
