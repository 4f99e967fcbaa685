// A file whose write stays under way until the test lets it go: a named pipe whose reading end is
// open before the writer comes, filled by a payload larger than the pipe holds. The writer's open
// goes through at once, its write fills the pipe and then waits, the writer inside it, until the test
// reads the pipe. What the writer does (or does not wait for) meanwhile is then certain, not timed.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

namespace paravon_test {

class HeldPipe {
public:
    // Makes the pipe at `path`, which must not exist yet, and opens its reading end.
    explicit HeldPipe(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) == 0) {
            reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        if (reader_ >= 0) {
            capacity_ = ::fcntl(reader_, F_GETPIPE_SZ);
        }
    }
    // Lets a write still under way finish first: the writer must not meet a pipe nobody reads.
    ~HeldPipe() {
        readToEnd();
        if (reader_ >= 0) {
            ::close(reader_);
        }
    }
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

    const std::string& path() const { return path_; }
    // Whether the pipe was made and its reading end opened.
    bool ready() const { return reader_ >= 0 && capacity_ > 0; }
    // A payload the pipe cannot hold: its writer waits inside the write until the pipe is read.
    std::string payload() const { return std::string(2 * static_cast<size_t>(capacity_) + 1, 'p'); }
    // Whether a writer has filled the pipe: it has opened the file and is inside its write.
    bool filled() const {
        int queued = 0;
        return ready() && ::ioctl(reader_, FIONREAD, &queued) == 0 && queued >= capacity_;
    }
    // Lets the write go on: reads the pipe until its writer closes it, and gives what was read since
    // the last call. At once when no writer has the pipe open.
    std::string readToEnd() {
        std::string read;
        if (!ready()) {
            return read;
        }
        ::fcntl(reader_, F_SETFL, 0);
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(reader_, buffer, sizeof buffer);
            if (got > 0) {
                read.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                return read;
            }
        }
    }

private:
    std::string path_;
    int reader_ = -1;
    int capacity_ = 0;
};

}  // namespace paravon_test
