// An owned POSIX file descriptor and a write that goes on until every byte is out: the pieces the
// code that writes files with system calls shares.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace common::fs {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // True when there was nothing to close or the close succeeded (a late write error shows here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Writes every byte, going on after interruptions and short writes; false on the first error.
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

}  // namespace common::fs
