// Small POSIX helpers shared by the service's file writers.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace paravon {

// Owns one file descriptor and closes it once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // False when closing reported an error, which for a written file may mean lost data.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Writes every byte, going on after interruptions and short writes; false on the first failure.
inline bool writeAll(int fd, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, next, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        next += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace paravon
