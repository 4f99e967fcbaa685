// The thin owning wrapper over one nanomsg socket that the addon's two IPC sockets hold, its send
// and receive, and the exception every failing nanomsg call is turned into. The addon keeps its own
// copy of this small layer; the retry of an interrupted send or receive is the service's
// (DeviceService/ipc/nn_retry.h).
#pragma once

#include <nanomsg/nn.h>

#include "DeviceService/ipc/nn_retry.h"

#include <cassert>
#include <cerrno>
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
        return retryInterrupted(s_, NN_SNDTIMEO, [&] { return nn_send(s_, buffer, length, flags); });
    }
    int recv(void* buffer, std::size_t length, int flags) {
        return retryInterrupted(s_, NN_RCVTIMEO, [&] { return nn_recv(s_, buffer, length, flags); });
    }

private:
    int s_;
};

}  // namespace nn
