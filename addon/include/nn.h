// The thin owning wrapper over one nanomsg socket that the addon's two IPC sockets hold, its send
// and receive, the message nanomsg receives into, and the exception every failing nanomsg call is
// turned into. The addon keeps its own copy of this small layer; the retry of an interrupted send
// or receive is the service's (DeviceService/ipc/nn_retry.h).
#pragma once

#include <nanomsg/nn.h>

#include "DeviceService/ipc/nn_retry.h"

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <string_view>
#include <utility>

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

// A message that nanomsg allocated for a receive with NN_MSG, released with the object. It may be
// moved to another thread and released there.
class message {
public:
    message() = default;
    ~message() { reset(); }
    message(message&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    message& operator=(message&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    message(const message&) = delete;
    message& operator=(const message&) = delete;

    // Receives one message from socket `s` with the given flags, in place of what it held: the
    // result of nn_recv, which leaves the message empty when it failed.
    int receive(int s, int flags) {
        reset();
        void* data = nullptr;
        const int received = nn_recv(s, &data, NN_MSG, flags);
        if (received >= 0) {
            data_ = data;
            size_ = static_cast<std::size_t>(received);
        }
        return received;
    }

    const char* data() const noexcept { return static_cast<const char*>(data_); }
    std::size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept {
        return data_ == nullptr ? std::string_view() : std::string_view(data(), size_);
    }

private:
    void reset() noexcept {
        if (data_ != nullptr) {
            nn_freemsg(data_);
        }
        data_ = nullptr;
        size_ = 0;
    }

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace nn
