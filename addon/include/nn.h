// The thin owning wrapper over one nanomsg socket that the addon's two IPC sockets hold, and the
// exception every failing nanomsg call is turned into. The addon shares no code with the service,
// so it keeps its own copy of this small layer.
#pragma once

#include <nanomsg/nn.h>

#include <cassert>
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

private:
    int s_;
};

}  // namespace nn
